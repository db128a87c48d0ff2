#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

// The store's one way of talking to the monitoring service: an authorized GET whose body comes
// back only on HTTP 200. Any other answer throws AuthError::server with a line fit for the user;
// a failed transfer throws TransferError.
QCoro::Task<QByteArray> get(QString address, QString accessToken);
