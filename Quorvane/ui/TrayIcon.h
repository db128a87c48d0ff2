#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>

class StatusStore;

// The tray item: the store's state symbol with the open-incident count. It follows only what
// changes its look, the status document, the sign-in and the desktop's palette, and redraws
// only when the symbol, the count or the tint changed. Its tooltip is the panel's headline with
// the number of open incidents.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    explicit TrayIcon(StatusStore *store, QObject *parent = nullptr);

    void show();

    // Where a click on the icon happened: the icon's geometry, else the pointer's position.
    [[nodiscard]] static QRect clickedAt(const QRect &geometry, const QPoint &cursor);

Q_SIGNALS:
    // A click on the icon, at the icon's geometry or, where the tray reports none (hosts of
    // StatusNotifierItem never do, and Qt drops their activation point), at the pointer.
    void clicked(const QRect &geometry);
    // A right click on the icon, with the pointer at `at`.
    void contextMenuRequested(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    StatusStore *m_store;
    QSystemTrayIcon *m_icon;
    // What the icon shows now.
    QString m_symbol;
    qint64 m_count = -1;
    QColor m_tint;
};
