#pragma once

#include <QObject>
#include <QUrl>

// Opening addresses with the user's default handler, and the machine's sleep and wake.
class Workspace : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void open(const QUrl &address) = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
};
