#pragma once

#include <QObject>

// Tells that items of the credential store were removed, by this process or another one (a
// `quorvane sign-out` in a terminal, the desktop's password manager). It says nothing about
// which item: the listener reads the store again.
class KeychainWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void itemsRemoved();
};
