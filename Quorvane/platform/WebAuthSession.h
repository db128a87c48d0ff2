#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

// Shows an authorization request to the user (in their browser) and waits for the redirect to
// the app's own address scheme. Completes with the callback address, or with nothing when the
// user cancels; throws when the browser can't be used.
class WebAuthSession
{
public:
    virtual ~WebAuthSession() = default;
    virtual QCoro::Task<std::optional<QUrl>> start(QUrl request, QString callbackScheme) = 0;
    // Ends every sign-in still waiting as cancelled. Sessions that never wait have nothing to end.
    virtual void cancelAll() {}
};
