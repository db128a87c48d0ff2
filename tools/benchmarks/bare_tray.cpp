// quorvane-bench-bare-tray: the smallest Qt Widgets tray app, one icon and nothing else. The
// footprint benchmark (scripts/bench-footprint.sh) sets the tray app's idle memory against it.

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x30, 0x70, 0xd0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(pixmap.rect().adjusted(3, 3, -3, -3));
    painter.end();

    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return QApplication::exec();
}
