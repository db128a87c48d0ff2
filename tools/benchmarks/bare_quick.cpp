// quorvane-bench-bare-quick: the smallest Qt Quick window, drawn by Qt Quick's software backend
// as the panel is. The footprint benchmark (scripts/bench-footprint.sh) sets the open panel's
// memory against it.

#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QUrl>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(QUrl(QStringLiteral("qrc:/bare_quick.qml")));
    view.show();
    return QGuiApplication::exec();
}
