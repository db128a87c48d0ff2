// The panel in the states people should look at, in the light and the dark palette, written
// as PNG files under screenshots/panel/ in the build tree.

#include "PanelFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

namespace {

// Roles not set here, such as Link or Mid, are left to the application's default palette.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor text(0xe8, 0xe8, 0xea);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    // setColor() without a group writes the active, inactive and disabled groups alike, so the
    // disabled greys have to come after the calls above, which would otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x80));
    return palette;
}

} // namespace

// The pictures are compared with nothing: apart from the panel opening and the grid showing its
// cell, a row checks just the image's width and that the file was written.
class TestPanelScreenshots final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QImage::save() creates no directories, so the path must exist before the first row;
        // mkpath() also succeeds when it is already there.
        QVERIFY(QDir().mkpath(m_directory));
        m_lightPalette = QGuiApplication::palette();
    }

    // Runs after each row, failed ones too. Light rows set no palette themselves, so without this
    // they would inherit the dark one from the row before.
    void cleanup() { QGuiApplication::setPalette(m_lightPalette); }

    void screenshot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PanelState>("state");
        QTest::addColumn<bool>("expandGrid");
        QTest::addColumn<bool>("dark");
        const QList<std::tuple<QString, PanelState, bool>> states{
            {QStringLiteral("signed-out"), PanelStates::signedOut(), false},
            {QStringLiteral("loading"), PanelStates::loading(), false},
            {QStringLiteral("all-operational"), PanelStates::allOperational(), false},
            {QStringLiteral("incidents"), PanelStates::incidents(), false},
            {QStringLiteral("incidents-grid-expanded"), PanelStates::incidents(), true},
            {QStringLiteral("error-with-nudge"), PanelStates::errorWithNudge(), false},
            {QStringLiteral("update-available"), PanelStates::updateAvailable(), false},
            {QStringLiteral("update-failed"), PanelStates::updateFailed(), false},
        };
        // Each state gives a light and a dark row: "incidents" becomes "incidents-light" and
        // "incidents-dark", used both as row tag and as file name.
        for (const auto &[name, state, expand] : states) {
            for (const bool dark : {false, true}) {
                const QString file = name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                QTest::newRow(qPrintable(file)) << file << state << expand << dark;
            }
        }
    }

    void screenshot()
    {
        QFETCH(QString, name);
        QFETCH(PanelState, state);
        QFETCH(bool, expandGrid);
        QFETCH(bool, dark);
        // Set before the fixture exists, so the panel is made under the dark palette rather than
        // switched to it.
        if (dark)
            QGuiApplication::setPalette(darkPalette());

        PanelFixture fixture;
        fixture.state = state;
        fixture.apply();
        QVERIFY(fixture.open());
        if (expandGrid) {
            // Scrolled to the end, where the grid is.
            QVERIFY(fixture.showAllProviders());
            fixture.scrollToEnd();
            // Cells are made only near the view, so the grab waits for one to show.
            QTRY_VERIFY(fixture.shows(QStringLiteral("cell-aws")));
        }
        fixture.settle();

        const QImage image = fixture.panel->window()->grabWindow();
        // The image is measured in device pixels: a panel 400 wide gives 800 at a ratio of 2.
        QCOMPARE(image.width(), 400 * image.devicePixelRatio());
        QVERIFY(image.save(m_directory + name + QStringLiteral(".png")));
    }

private:
    // The file name is appended directly, so the closing slash is needed.
    const QString m_directory = QStringLiteral(QUORVANE_BUILD_DIR "/screenshots/panel/");
    QPalette m_lightPalette;
};

QTEST_MAIN(TestPanelScreenshots)
#include "tst_panel_screenshots.moc"
