#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// One desktop notification, delivered at once with the default sound.
struct Notification
{
    QString identifier;
    QString title;
    QString body;
    QString threadIdentifier;
    QVariantMap userInfo;
};

// The desktop's notification service. Posting never reports whether the notification was
// shown; a click hands back the user information the notification was posted with.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Asks for permission to show alerts with sound; the answer is not reported.
    virtual void requestAuthorization() = 0;
    virtual void post(const Notification &notification) = 0;

Q_SIGNALS:
    void clicked(const QVariantMap &userInfo);
};
