/*
 * Prints the state of the store to the terminal, once or on every change, as text for people, as
 * JSON, or as the single line and the Waybar object of a status bar. run() builds the store, lets
 * printPanel() wait for the first data and print it, and for a watch stays in the event loop to
 * print again. Each print goes through render(), which picks the builder: text(), json() or, for
 * the two bar formats, barState(). The wording, colours and item order come from Presenters, so
 * terminal and panel agree.
 */
#include "ui/StatusCommand.h"

#include "store/StatusStore.h"
#include "ui/Command.h"
#include "ui/Presenters.h"
#include "ui/TerminalText.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {

// A missing value is written as an explicit null, so the key is there either way and a reader need
// not test for it.
QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The shapes carry the meaning without colour. Orange and red share the triangle, so an
// unreachable feed and a critical incident differ only in the text beside it; the neutral colours
// fall to the hollow circle.
QString indicator(Presenters::Colour colour)
{
    switch (colour) {
    case Presenters::Colour::green:
        return QStringLiteral("●");
    case Presenters::Colour::orange:
    case Presenters::Colour::red:
        return QStringLiteral("▲");
    case Presenters::Colour::blue:
        return QStringLiteral("◆");
    default:
        return QStringLiteral("○");
    }
}

void print(const QString &text)
{
    QTextStream out(stdout);
    out << text;
    // Hands the text on at once, so that a program reading from a pipe sees each print while a
    // watch is still running.
    out.flush();
}

QString phaseName(Phase::Kind kind)
{
    switch (kind) {
    case Phase::Kind::idle:
        return QStringLiteral("idle");
    case Phase::Kind::checking:
        return QStringLiteral("checking");
    case Phase::Kind::downloading:
        return QStringLiteral("downloading");
    case Phase::Kind::installing:
        return QStringLiteral("installing");
    case Phase::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The message is given only in the failed phase and is null in every other, so a reader can take
// its presence as the failure.
QJsonObject updateJson(const Updater &updater)
{
    const std::optional<Release> &available = updater.available();
    const Phase &phase = updater.phase();
    return QJsonObject{
        {QStringLiteral("current"), updater.currentVersion()},
        {QStringLiteral("available"), available ? QJsonValue(available->version) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("phase"), phaseName(phase.kind)},
        {QStringLiteral("message"),
         phase.kind == Phase::Kind::failed ? QJsonValue(phase.message) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("canSelfUpdate"), updater.canSelfUpdate()},
    };
}

// The compact form holds no line breaks of its own, so each print is exactly one line and a reader
// of a watch can split the stream at newlines.
QString compact(const QJsonObject &object)
{
    return TerminalText::json(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))) + QLatin1Char('\n');
}

QString render(const StatusStore &store, StatusCommand::Format format)
{
    switch (format) {
    case StatusCommand::Format::json:
        return compact(StatusCommand::json(store));
    case StatusCommand::Format::waybar:
        return compact(StatusBar::waybar(StatusBar::face(StatusCommand::barState(store))));
    case StatusCommand::Format::line:
        return StatusBar::face(StatusCommand::barState(store)).line + QLatin1Char('\n');
    // Leaves the switch for the return below, which also gives the function a result on every
    // path.
    case StatusCommand::Format::text:
        break;
    }
    return StatusCommand::text(store);
}

// Prints the panel once the start-up refresh of a stored sign-in has ended.
QCoro::Task<int> printPanel(StatusStore &store, StatusCommand::Format format)
{
    co_await store.ready();
    // A store without configuration or sign-in has no start-up refresh to wait for, and waiting
    // for its signal would keep the command from ending.
    if (store.configured() && store.signedIn())
        co_await qCoro(&store, &StatusStore::refreshed);
    print(render(store, format));
    // The error only sets the exit code; the output, which names the error in the text and JSON
    // forms, has been printed by then.
    co_return store.error() ? 1 : 0;
}

} // namespace

namespace StatusCommand {

QString text(const StatusStore &store)
{
    // Every line below may carry the service's texts.
    const auto safe = TerminalText::plain;
    const bool signedIn = store.signedIn();
    QString out = safe(Presenters::headline(signedIn, store.status())) + QLatin1Char('\n')
        + safe(Presenters::subline(signedIn, store.status(), store.me())) + QLatin1Char('\n');
    // Comes before the early return, so that a failure is shown to a signed-out user as well.
    if (store.error())
        out += QStringLiteral("! ") + safe(*store.error()) + QLatin1Char('\n');
    // Without a sign-in there is no provider data to list, so the two header lines and the error
    // are the whole output.
    if (!store.configured() || !signedIn)
        return out;
    if (Presenters::showsNudge(store.me()))
        out += QStringLiteral("i Finish setup to get alerts in Teams, Slack or email.\n");
    if (Presenters::showsNoIncidents(store.status()))
        out += QStringLiteral("\n✓ No open incidents\n");
    for (const Provider &provider : store.withIncidents()) {
        const Presenters::Card card = Presenters::card(provider);
        out += QLatin1Char('\n') + safe(card.name) + QStringLiteral(" · ") + card.countText + QLatin1Char('\n');
        // The card has at most four items, most severe first: a provider with 6 open items gets
        // four rows and then "+2 more in the portal". The severity is parsed and printed as one of
        // the known labels, so the service's own word for it is not shown.
        for (const OpenItem &item : card.items)
            out += QStringLiteral("  [") + Presenters::pillText(severityFromText(item.severity)) + QStringLiteral("] ")
                + safe(item.title) + QLatin1Char('\n');
        if (card.moreText)
            out += QStringLiteral("  ") + safe(*card.moreText) + QLatin1Char('\n');
    }
    const QList<Provider> grid = Presenters::gridOrder(store.monitored());
    if (!grid.isEmpty()) {
        out += QStringLiteral("\nAll providers\n");
        for (const Provider &provider : grid)
            out += QStringLiteral("  ") + indicator(Presenters::dot(provider)) + QLatin1Char(' ') + safe(provider.name)
                + QStringLiteral(" — ") + safe(Presenters::tooltip(provider)) + QLatin1Char('\n');
    }
    return out;
}

// Every key is present in every document, with null or an empty array where nothing is known.
// QuorvaneApp compares and announces this same object as its state, so a field added here also
// decides when a change is announced there.
QJsonObject json(const StatusStore &store)
{
    const bool signedIn = store.signedIn();
    QJsonArray incidents;
    for (const Provider &provider : store.withIncidents()) {
        const Presenters::Card card = Presenters::card(provider);
        QJsonArray items;
        for (const OpenItem &item : card.items)
            items.append(QJsonObject{{QStringLiteral("title"), item.title},
                                     {QStringLiteral("severity"), severityName(severityFromText(item.severity))},
                                     {QStringLiteral("url"), optionalText(item.url)}});
        // openCount counts all open items while the items array stops at four, so its length must
        // not be taken for the count; "more" has the rest in words.
        incidents.append(QJsonObject{{QStringLiteral("key"), card.key},
                                     {QStringLiteral("name"), card.name},
                                     {QStringLiteral("openCount"), provider.open.size()},
                                     {QStringLiteral("worst"), severityName(card.worst)},
                                     {QStringLiteral("items"), items},
                                     {QStringLiteral("more"), optionalText(card.moreText)}});
    }
    QJsonArray providers;
    for (const Provider &provider : Presenters::gridOrder(store.monitored()))
        providers.append(QJsonObject{{QStringLiteral("key"), provider.key},
                                     {QStringLiteral("name"), provider.name},
                                     {QStringLiteral("state"), provider.state},
                                     {QStringLiteral("dot"), Presenters::colourName(Presenters::dot(provider))},
                                     {QStringLiteral("tooltip"), Presenters::tooltip(provider)},
                                     {QStringLiteral("page"), optionalText(provider.page)}});
    const std::optional<Severity> worst = store.worst();
    return QJsonObject{
        {QStringLiteral("configured"), store.configured()},
        {QStringLiteral("signedIn"), signedIn},
        {QStringLiteral("error"), optionalText(store.error())},
        {QStringLiteral("symbol"), store.menuBarSymbol()},
        {QStringLiteral("openCount"), store.openCount()},
        {QStringLiteral("worst"), worst ? QJsonValue(severityName(*worst)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("headline"), Presenters::headline(signedIn, store.status())},
        {QStringLiteral("subline"), Presenters::subline(signedIn, store.status(), store.me())},
        {QStringLiteral("headerColor"), Presenters::colourName(Presenters::headerColour(signedIn, store.status()))},
        {QStringLiteral("nudge"), signedIn && Presenters::showsNudge(store.me())},
        {QStringLiteral("org"), store.me() ? QJsonValue(store.me()->account.orgName) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastFetch"), store.lastFetch()
             ? QJsonValue(store.lastFetch()->toUTC().toString(Qt::ISODateWithMs))
             : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("failures"), store.failures()},
        {QStringLiteral("incidents"), incidents},
        {QStringLiteral("providers"), providers},
        {QStringLiteral("update"), updateJson(*store.updater())},
    };
}

// Gathers what both bar formats need, so that the line and the Waybar object describe the same
// state. The affected providers carry their full open counts, not the four items a card is cut to.
StatusBar::State barState(const StatusStore &store)
{
    StatusBar::State state;
    state.configured = store.configured();
    state.signedIn = store.signedIn();
    state.error = store.error();
    state.headline = Presenters::headline(state.signedIn, store.status());
    state.subline = Presenters::subline(state.signedIn, store.status(), store.me());
    state.openCount = store.openCount();
    state.worst = store.worst();
    for (const Provider &provider : store.withIncidents())
        state.affected.append({provider.name, provider.open.size()});
    return state;
}

int run(Format format, bool watch)
{
    const Platform platform = Platform::desktop();
    StatusStore store(Configuration::read(*platform.bundle), platform);
    // Returns when printPanel() has finished, so the first print is complete before anything is
    // connected for a watch. Its status becomes the exit code only without a watch.
    const int status = Command::run(printPanel(store, format));
    if (!watch)
        return status;

    // Reprint once per burst of changes, and only when what the panel shows changed.
    QString shown = render(store, format); // what was just printed
    // Declared after the store and the last print, so it is destroyed before them, and its slot,
    // which refers to both, cannot run once they are gone.
    QTimer reprint;
    reprint.setSingleShot(true);
    QObject::connect(&reprint, &QTimer::timeout, [&] {
        // Compares the finished output, so what counts as a change depends on the format: JSON
        // carries lastFetch, and a new fetch time alone prints again there.
        const QString now = render(store, format);
        if (now == shown)
            return;
        shown = now;
        // Only the text for people is a block that needs a blank line between two prints.
        print(format == Format::text ? QStringLiteral("\n") + shown : shown);
    });
    // Each signal starts the timer anew, and it fires only when control is back in the event loop:
    // three signals sent in a row by one refresh lead to a single print.
    const auto changed = [&] { reprint.start(0); };
    // The list compiles only while these signals share one signature; one with other parameters
    // needs a connect of its own. With the timer as the context object, the connections end when
    // it is destroyed.
    for (const auto signal : {&StatusStore::statusChanged, &StatusStore::meChanged, &StatusStore::errorChanged,
                              &StatusStore::signedInChanged, &StatusStore::lastFetchChanged})
        QObject::connect(&store, signal, &reprint, changed);
    return QCoreApplication::exec();
}

} // namespace StatusCommand
