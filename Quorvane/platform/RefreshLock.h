#pragma once

#include <memory>
#include <qcoro/qcorotask.h>

// One lock for all of the user's Quorvane processes (the tray app, a status bar's watch, a
// terminal's command), held from reading the stored refresh token until its successor is
// stored. Where the identity platform rotates refresh tokens and takes a second use of one as
// theft, two processes redeeming the same token at once would end the whole sign-in.
class RefreshLock
{
public:
    // Held until destroyed.
    class Hold
    {
    public:
        virtual ~Hold() = default;
    };

    virtual ~RefreshLock() = default;
    // Completes once this process holds the lock; the event loop goes on while another holds it.
    [[nodiscard]] virtual QCoro::Task<std::unique_ptr<Hold>> acquire() = 0;
};
