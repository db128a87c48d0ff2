/*
 * Turns the few facts in a State into the strings a status bar shows. face() settles on one of
 * five cases and fills the short text, tooltip, icon word, classes and single line for it, passing
 * the headline, subline, error and provider names through sanitised() first. The two outputs then
 * part ways: the line is finished by inert(), while waybar() takes the text and tooltip of the
 * same Face and escapes them as HTML.
 */
#include "cli/StatusBar.h"

#include "ui/Presenters.h"

#include <QJsonArray>

namespace StatusBar {

namespace {

// Enough names for a bar; the tooltip lists every provider.
constexpr qsizetype namesInLine = 3;

} // namespace

QString sanitised(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The walk goes by UTF-16 unit. Both halves of a surrogate pair fall to the default case and
    // are copied in order, so an emoji in a title survives.
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Format:
            break;
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            out += QLatin1Char(' ');
            break;
        default:
            out += c;
        }
    }
    return out.simplified();
}

QString inert(const QString &line)
{
    QString out = line;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'%': // polybar's %{…} tags
        case u'#': // tmux's #[…] styles, #{…} formats and #(…) commands
        case u'&': // pango's entities and tags
        case u'<':
        case u'>':
            // ASCII 0x21 to 0x7E has its full-width forms at U+FF01 to U+FF5E in the same order,
            // so % (0x25) becomes U+FF05.
            c = QChar(c.unicode() - 0x20 + 0xFF00);
            break;
        default:
            break;
        }
    }
    return out;
}

Face face(const State &state)
{
    Face face;
    const QString headline = sanitised(state.headline);
    const QString subline = sanitised(state.subline);
    face.tooltip = headline + (subline.isEmpty() ? QString() : QLatin1Char('\n') + subline);
    if (state.error)
        face.tooltip += QStringLiteral("\n") + sanitised(*state.error);

    // The order of the cases is their priority: missing configuration hides everything else, being
    // signed out hides old counts, and open incidents win over an error, which is then told by the
    // tooltip and a class.
    if (!state.configured) {
        face.alt = QStringLiteral("not-configured");
        face.text = QStringLiteral("!");
        face.line = QStringLiteral("Quorvane: ") + (state.error ? sanitised(*state.error) : headline);
    } else if (!state.signedIn) {
        face.alt = QStringLiteral("signed-out");
        face.text = QStringLiteral("–");
        face.line = QStringLiteral("Quorvane: signed out");
    } else if (state.openCount > 0) {
        face.alt = QStringLiteral("incidents");
        face.text = QStringLiteral("▲ ") + QString::number(state.openCount);
        QStringList names;
        for (const State::Affected &provider : state.affected) {
            face.tooltip += QStringLiteral("\n") + sanitised(provider.name) + QStringLiteral(" · ")
                + Presenters::openText(provider.openCount);
            if (names.size() < namesInLine)
                names.append(sanitised(provider.name));
        }
        // With five affected providers the line names three and ends in "+2 more".
        if (state.affected.size() > namesInLine)
            names.append(QStringLiteral("+%1 more").arg(state.affected.size() - namesInLine));
        face.line = QStringLiteral("Quorvane: %1 open").arg(state.openCount)
            + (state.worst ? QStringLiteral(" (") + label(*state.worst) + QLatin1Char(')') : QString())
            + (names.isEmpty() ? QString() : QStringLiteral(" · ") + names.join(QStringLiteral(", ")));
    } else if (state.error) {
        face.alt = QStringLiteral("error");
        face.text = QStringLiteral("!");
        face.line = QStringLiteral("Quorvane: ") + sanitised(*state.error);
    } else {
        face.alt = QStringLiteral("ok");
        face.text = QStringLiteral("✓");
        face.line = QStringLiteral("Quorvane: no open incidents");
    }
    // Done on the finished line, so names and error texts are covered whichever case built it.
    face.line = inert(face.line);
    face.classes = {face.alt};
    // An incident face with a known worst severity and a failed refresh ends up with three
    // classes: "incidents", the severity's name and "error".
    if (face.alt == QLatin1String("incidents") && state.worst)
        face.classes.append(severityName(*state.worst));
    // Incidents stay in the bar beside a failed refresh; the class lets the bar mark them stale.
    if (state.error && face.alt == QLatin1String("incidents"))
        face.classes.append(QStringLiteral("error"));
    return face;
}

QJsonObject waybar(const Face &face)
{
    return QJsonObject{{QStringLiteral("text"), face.text.toHtmlEscaped()},
                       {QStringLiteral("tooltip"), face.tooltip.toHtmlEscaped()},
                       {QStringLiteral("class"), QJsonArray::fromStringList(face.classes)},
                       {QStringLiteral("alt"), face.alt}};
}

} // namespace StatusBar
