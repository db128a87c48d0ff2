#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>
#include <optional>

class QMenu;
class StatusStore;

// The tray item: the store's state symbol with the open-incident count. It follows only what
// changes its look, the status document, the sign-in, the desktop's palette and the colour of
// the bar it sits on, and redraws only when the symbol, the count or the ink changed. Its
// tooltip is the panel's headline with the number of open incidents.
//
// The icon is drawn when the tray asks for it, at the size it asks for: nothing is kept of an
// earlier state's images.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    explicit TrayIcon(StatusStore *store, QObject *parent = nullptr);

    void show();
    // The menu the tray shows on a right click: an X11 tray pops it up itself, hosts of
    // StatusNotifierItem read it as a DBusMenu and show it as their own.
    void setMenu(QMenu *menu);

    // Where a click on the icon happened: the icon's geometry, else the pointer's position.
    [[nodiscard]] static QRect clickedAt(const QRect &geometry, const QPoint &cursor);

    // The colour the glyph is drawn in. On a bar whose colour is known (an X11 tray shows it
    // behind the icon), the palette's text colour where it reads there, else white or black,
    // whichever reads better. Tray hosts of StatusNotifierItem show the image as it is and tell
    // nothing of their colour: there the desktop decides, since some draw their bar dark
    // whatever the colour scheme (`desktop` as XDG_CURRENT_DESKTOP names it). Elsewhere the
    // bar follows the desktop's theme, and so does the palette's text colour.
    [[nodiscard]] static QColor inkFor(const std::optional<QColor> &bar, const QString &desktop,
                                       const QColor &paletteText);

Q_SIGNALS:
    // A click on the icon, at the icon's geometry or, where the tray reports none (hosts of
    // StatusNotifierItem never do, and Qt drops their activation point), at the pointer.
    void clicked(const QRect &geometry);
    // A host of StatusNotifierItem asked for the context menu itself rather than showing the
    // menu, with the pointer at `at`.
    void contextMenuRequested(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void lookAtTheBar();

    StatusStore *m_store;
    QSystemTrayIcon *m_icon;
    // What the icon shows now.
    QString m_symbol;
    qint64 m_count = -1;
    QColor m_ink;
    // The colour behind the icon, where the tray lets us see it.
    std::optional<QColor> m_bar;
    // Looks for the bar a few times after the icon is shown, until the tray has placed it.
    QTimer m_barLookout;
    int m_looksLeft = 0;
};
