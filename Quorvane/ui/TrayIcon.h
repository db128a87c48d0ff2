#pragma once

#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>

class StatusStore;

// The tray item: the store's state symbol with the open-incident count, redrawn on every
// change of the store and of the desktop's palette. Its tooltip is the panel's headline.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    explicit TrayIcon(StatusStore *store, QObject *parent = nullptr);

    void show();

Q_SIGNALS:
    // A click on the icon; the geometry is empty where the tray reports none.
    void clicked(const QRect &geometry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    StatusStore *m_store;
    QSystemTrayIcon *m_icon;
};
