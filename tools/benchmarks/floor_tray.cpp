// quorvane-bench-floor-tray: the bare tray app with the work our design fixes into the process
// that stays, and nothing of Quorvane's own: one HTTP GET through a QNetworkAccessManager, the
// TLS backend an https service needs, one keychain item stored and read back through libsecret,
// and an SVG symbol with a count drawn as text into the icon. The footprint benchmark
// (scripts/bench-footprint.sh) measures it beside the bare tray app: the gap between the two is
// what the design's own libraries cost before any of Quorvane's code runs.
//   quorvane-bench-floor-tray URL
// Prints "ready" once the request has ended, whatever its answer.

// GLib names a struct member `signals`, which Qt defines as a keyword: libsecret comes first.
#include <libsecret/secret.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QSslSocket>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QUrl>

namespace {

constexpr char symbol[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<path d="M8 1 L15 14 H1 Z" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round"/>
<rect x="7.25" y="5.5" width="1.5" height="4.5"/><circle cx="8" cy="12" r="0.9"/></svg>)";

QPixmap iconWithCount()
{
    QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QByteArray(symbol)).render(&painter, QRectF(0, 0, 16, 16));
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QColor(0x30, 0x70, 0xd0));
    painter.drawText(QRect(10, 10, 12, 12), Qt::AlignCenter, QStringLiteral("3"));
    painter.end();
    return QPixmap::fromImage(image);
}

void storeAndReadBackAnItem()
{
    SecretSchema schema{};
    schema.name = "app.quorvane.BenchFloor";
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};

    GError *error = nullptr;
    secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Quorvane benchmark", "not a secret", nullptr,
                               &error, "service", "QuorvaneBench", "account", "floor", nullptr);
    g_clear_error(&error);
    gchar *password =
        secret_password_lookup_sync(&schema, nullptr, &error, "service", "QuorvaneBench", "account", "floor", nullptr);
    g_clear_error(&error);
    secret_password_free(password);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QUrl address = QUrl(QApplication::arguments().value(1));
    if (!address.isValid() || address.isRelative()) {
        QTextStream(stderr) << "usage: quorvane-bench-floor-tray URL\n";
        return 2;
    }

    QSystemTrayIcon icon{QIcon(iconWithCount())};
    icon.show();

    storeAndReadBackAnItem();
    QSslSocket::supportsSsl();
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(address));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        reply->readAll();
        reply->deleteLater();
        QTextStream(stdout) << "ready" << Qt::endl;
    });
    return QApplication::exec();
}
