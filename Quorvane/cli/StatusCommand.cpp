/*
 * Prints the panel from one JSON object, whichever process made it. json() builds that object from
 * a store; text() and barState() read nothing but the object, so a tray app's state and one made
 * here take the same path through render() and Printer. run() asks the tray app first and starts
 * the OwnPoller's store only when no state object comes back. In a watch, the tray app's ended and
 * started signals switch between the two sources, and a null `own.store` is the shared sign that
 * the tray app is the one being followed.
 */
#include "cli/StatusCommand.h"

#include "cli/Command.h"
#include "cli/TerminalText.h"
#include "store/StatusStore.h"
#include "ui/Presenters.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>

namespace {

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Takes the colour names json() writes under `dot`. Orange and red share the triangle, and a name
// not listed here, the empty one included, gives the hollow circle.
QString indicator(const QString &colour)
{
    if (colour == QLatin1String("green"))
        return QStringLiteral("●");
    if (colour == QLatin1String("orange") || colour == QLatin1String("red"))
        return QStringLiteral("▲");
    if (colour == QLatin1String("blue"))
        return QStringLiteral("◆");
    return QStringLiteral("○");
}

void print(const QString &text)
{
    // Flushed on each print, because a watch keeps running and a bar reading the pipe needs each
    // state as it comes.
    QTextStream out(stdout);
    out << text;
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
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a kind is added without a name.
    return {};
}

QJsonObject updateJson(const Updater &updater)
{
    const std::optional<Release> &available = updater.available();
    const Phase &phase = updater.phase();
    // `message` is filled only in the failed phase and is null in the others, so a script can test
    // it without looking at `phase`.
    return QJsonObject{
        {QStringLiteral("current"), updater.currentVersion()},
        {QStringLiteral("available"), available ? QJsonValue(available->version) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("phase"), phaseName(phase.kind)},
        {QStringLiteral("message"),
         phase.kind == Phase::Kind::failed ? QJsonValue(phase.message) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("canSelfUpdate"), updater.canSelfUpdate()},
    };
}

QString compact(const QJsonObject &object)
{
    // Compact JSON holds no line breaks, so a watch writes one object per line and a reader can
    // split its input at line feeds.
    return TerminalText::json(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)))
        + QLatin1Char('\n');
}

QString render(const QJsonObject &state, StatusCommand::Format format)
{
    switch (format) {
    case StatusCommand::Format::json:
        return compact(state);
    case StatusCommand::Format::waybar:
        return compact(StatusBar::waybar(StatusBar::face(StatusCommand::barState(state))));
    case StatusCommand::Format::line:
        return StatusBar::face(StatusCommand::barState(state)).line + QLatin1Char('\n');
    case StatusCommand::Format::text:
        break;
    }
    return StatusCommand::text(state);
}

std::optional<QString> optionalString(const QJsonValue &value)
{
    // JSON null, a missing key and a value of another type all come back as nullopt. It undoes
    // optionalText().
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// The panel in one format, printed again whenever what it shows changes.
class Printer
{
public:
    explicit Printer(StatusCommand::Format format)
        : m_format(format)
    {}

    // Prints the state and returns the exit status it gives: 1 when the panel shows an error.
    int show(const QJsonObject &state)
    {
        // Kept before printing, as update() measures the next state against it.
        m_shown = render(state, m_format);
        print(*m_shown);
        return state.value(QLatin1String("error")).isString() ? 1 : 0;
    }

    // Prints the state once something was shown and the output changed.
    void update(const QJsonObject &state)
    {
        // The tray app can announce a change while the first look is still being awaited. That
        // announcement is dropped here, and show() makes the first print.
        if (!m_shown)
            return;
        const QString now = render(state, m_format);
        // Compares the rendered output, not the state: a new `lastFetch` alone prints again as
        // JSON, but prints nothing as a bar line, which doesn't carry it.
        if (now == *m_shown)
            return;
        m_shown = now;
        // Only the text for people is a block that needs a blank line between two prints.
        print(m_format == StatusCommand::Format::text ? QStringLiteral("\n") + now : now);
    }

private:
    StatusCommand::Format m_format;
    // The last output printed, empty until show() has run.
    std::optional<QString> m_shown;
};

// The tray app's state, when it is a JSON object.
std::optional<QJsonObject> stateObject(const std::optional<QString> &document)
{
    // No answer, broken JSON and JSON that isn't an object all give nullopt, which the callers
    // treat alike: there is no tray app state to show.
    if (!document)
        return std::nullopt;
    const QJsonDocument parsed = QJsonDocument::fromJson(document->toUtf8());
    return parsed.isObject() ? std::optional(parsed.object()) : std::nullopt;
}

// Polls on its own, as the tray app does, for a command that finds no tray app to follow.
struct OwnPoller
{
    Platform platform;
    // Null while this process doesn't poll. The callbacks in run() and handOver() decide by it
    // which source may print.
    std::unique_ptr<StatusStore> store;

    StatusStore &start()
    {
        // Assigning would destroy a store already held, along with its timers and connections, so
        // callers start one only while `store` is null.
        store = std::make_unique<StatusStore>(Configuration::read(*platform.bundle), platform);
        return *store;
    }
};

// Prints the panel once: the running tray app's, else after a start-up refresh of its own.
QCoro::Task<int> printPanel(RunningInstance &app, OwnPoller &own, Printer &printer, bool watch)
{
    // A one-off look is the terminal's opening of the panel: the tray app polls first where
    // its data is over two minutes old. A watch only follows the app's own polls.
    if (!watch)
        co_await app.refresh();
    if (const std::optional<QJsonObject> state = stateObject(co_await app.state()))
        co_return printer.show(*state);
    StatusStore &store = own.start();
    // Waits for the start-up refresh, so that the one print shows its outcome and not the state
    // before it.
    co_await store.startedUp();
    co_return printer.show(StatusCommand::json(store));
}

// Prints the panel again after every change of the store's.
void watchStore(StatusStore &store, Printer &printer)
{
    // The timer is the store's child, so it goes when handOver() deletes the store and can't fire
    // for a store that no longer exists.
    auto *reprint = new QTimer(&store);
    // A single shot is what makes a burst one print: if a refresh emits four signals in a row,
    // each restarts the timer and it times out once.
    reprint->setSingleShot(true);
    QObject::connect(reprint, &QTimer::timeout, &store,
                     [&store, &printer] { printer.update(StatusCommand::json(store)); });
    StatusCommand::startOnChanges(store, *reprint);
}

// A tray app that starts takes over the polling from a watch that polled on its own: the
// watch's store ends once no poll of its own is under way, and the watch follows the app.
QCoro::Task<> handOver(RunningInstance &app, OwnPoller &own, Printer &printer)
{
    // With no store of its own the watch already follows the tray app, and its announcements keep
    // the output current.
    if (!own.store)
        co_return;
    // A poll under way is left to end first, so its result isn't thrown away half done.
    if (own.store->busy())
        co_await qCoro(own.store.get(), &StatusStore::refreshed);
    const std::optional<QJsonObject> state = stateObject(co_await app.state());
    // Both are checked after the waits. Without a state the watch keeps its own store and goes on
    // polling, and another hand-over may have released the store while this one was suspended.
    if (!state || !own.store)
        co_return;
    // Deleted from the event loop: this may run inside a signal of the store's.
    own.store.release()->deleteLater();
    // Shows the tray app's state at once instead of waiting for its next announcement; update()
    // stays silent if the output is the same.
    printer.update(*state);
}

} // namespace

namespace StatusCommand {

// A missing or mistyped field reads as false, zero or empty, so an object from another process
// that lacks a key leaves out a part instead of failing.
QString text(const QJsonObject &state)
{
    // Every line below may carry the service's texts.
    const auto safe = [](const QJsonValue &value) { return TerminalText::plain(value.toString()); };
    QString out = safe(state.value(QLatin1String("headline"))) + QLatin1Char('\n')
        + safe(state.value(QLatin1String("subline"))) + QLatin1Char('\n');
    if (const QJsonValue error = state.value(QLatin1String("error")); error.isString())
        out += QStringLiteral("! ") + safe(error) + QLatin1Char('\n');
    // Signed out or not configured, the print ends after the headline, subline and error, even if
    // the object still lists incidents or providers.
    if (!state.value(QLatin1String("configured")).toBool() || !state.value(QLatin1String("signedIn")).toBool())
        return out;
    const PanelTexts texts = Presenters::panelTexts();
    if (state.value(QLatin1String("nudge")).toBool())
        out += QStringLiteral("i ") + texts.nudge + QLatin1Char('\n');
    if (state.value(QLatin1String("noIncidents")).toBool())
        out += QStringLiteral("\n✓ ") + texts.noIncidents + QLatin1Char('\n');
    for (const QJsonValue &card : state.value(QLatin1String("incidents")).toArray()) {
        out += QLatin1Char('\n') + safe(card[QLatin1String("name")]) + QStringLiteral(" · ")
            + Presenters::openText(card[QLatin1String("openCount")].toInteger()) + QLatin1Char('\n');
        for (const QJsonValue &item : card[QLatin1String("items")].toArray())
            out += QStringLiteral("  [")
                + Presenters::pillText(severityFromText(item[QLatin1String("severity")].toString()))
                + QStringLiteral("] ") + safe(item[QLatin1String("title")]) + QLatin1Char('\n');
        if (const QJsonValue more = card[QLatin1String("more")]; more.isString())
            out += QStringLiteral("  ") + safe(more) + QLatin1Char('\n');
    }
    const QJsonArray grid = state.value(QLatin1String("providers")).toArray();
    if (!grid.isEmpty()) {
        out += QLatin1Char('\n') + texts.allProviders + QLatin1Char('\n');
        for (const QJsonValue &provider : grid)
            out += QStringLiteral("  ") + indicator(provider[QLatin1String("dot")].toString()) + QLatin1Char(' ')
                + safe(provider[QLatin1String("name")]) + QStringLiteral(" — ")
                + safe(provider[QLatin1String("tooltip")]) + QLatin1Char('\n');
    }
    return out;
}

// Every key is always written, with null for a value that isn't there, so readers needn't tell a
// missing key from an empty one. The store must have an updater, as it is dereferenced for
// `update`.
QJsonObject json(const StatusStore &store)
{
    const bool signedIn = store.signedIn();
    QJsonArray incidents;
    for (const Provider &provider : store.withIncidents()) {
        const Presenters::Card card = Presenters::card(provider);
        QJsonArray items;
        // Severities go through the Severity type and back to a name, so readers meet its names
        // rather than the raw text of the service.
        for (const OpenItem &item : card.items)
            items.append(QJsonObject{{QStringLiteral("title"), item.title},
                                     {QStringLiteral("severity"), severityName(severityFromText(item.severity))},
                                     {QStringLiteral("url"), optionalText(item.url)}});
        // `openCount` counts all of the provider's open items, not the card's rows, so it stays
        // right when the card lists fewer and tells the rest in `more`.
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
        {QStringLiteral("noIncidents"), signedIn && Presenters::showsNoIncidents(store.status())},
        {QStringLiteral("org"), store.me() ? QJsonValue(store.me()->account.orgName) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("lastFetch"),
         store.lastFetch() ? QJsonValue(store.lastFetch()->toUTC().toString(Qt::ISODateWithMs))
                           : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("failures"), store.failures()},
        {QStringLiteral("incidents"), incidents},
        {QStringLiteral("providers"), providers},
        {QStringLiteral("update"), updateJson(*store.updater())},
    };
}

StatusBar::State barState(const QJsonObject &state)
{
    StatusBar::State bar;
    bar.configured = state.value(QLatin1String("configured")).toBool();
    bar.signedIn = state.value(QLatin1String("signedIn")).toBool();
    bar.error = optionalString(state.value(QLatin1String("error")));
    bar.headline = state.value(QLatin1String("headline")).toString();
    bar.subline = state.value(QLatin1String("subline")).toString();
    bar.openCount = state.value(QLatin1String("openCount")).toInteger();
    // Left unset when `worst` is null, so that face() adds neither a severity to the line nor a
    // severity class.
    if (const std::optional<QString> worst = optionalString(state.value(QLatin1String("worst"))))
        bar.worst = severityFromText(worst);
    // Keeps the order of the cards, which decides whose names fit into the bar's line.
    for (const QJsonValue &card : state.value(QLatin1String("incidents")).toArray())
        bar.affected.append({card[QLatin1String("name")].toString(), card[QLatin1String("openCount")].toInteger()});
    return bar;
}

void startOnChanges(const StatusStore &store, QTimer &burst)
{
    // A field added to json() that changes with another signal needs that signal here, or watches
    // would keep showing its old value. The looped signals must share one signature, as the list
    // holds member pointers of a single type.
    for (const auto signal : {&StatusStore::statusChanged, &StatusStore::meChanged, &StatusStore::errorChanged,
                              &StatusStore::signedInChanged, &StatusStore::lastFetchChanged})
        QObject::connect(&store, signal, &burst, [&burst] { burst.start(0); });
    // The document's `update` object is the updater's.
    for (const auto signal : {&Updater::availableChanged, &Updater::phaseChanged})
        QObject::connect(store.updater(), signal, &burst, [&burst] { burst.start(0); });
}

int run(Format format, bool watch)
{
    OwnPoller own{Platform::desktop(), nullptr};
    // Subscribed before the first look, so that no change the tray app announces is missed.
    const std::unique_ptr<RunningInstance> app = own.platform.shell->runningInstance();
    Printer printer(format);
    // Announcements are ignored while the own store polls, so two sources never print in turns.
    // The lambdas here hold run()'s locals by reference, which lasts because run() stays in exec()
    // below.
    QObject::connect(app.get(), &RunningInstance::stateChanged, app.get(), [&](const QString &state) {
        if (const std::optional<QJsonObject> object = stateObject(state); object && !own.store)
            printer.update(*object);
    });
    const int status = Command::run(printPanel(*app, own, printer, watch));
    // A one-off look ends with the panel's status; a watch drops it and returns what the event
    // loop exits with.
    if (!watch)
        return status;

    // The watch follows a tray app while one runs, and polls on its own while none does.
    if (own.store)
        watchStore(*own.store, printer);
    // If the tray app ends while a hand-over is still waiting, the own store is still there and
    // simply carries on, so no second one is started.
    QObject::connect(app.get(), &RunningInstance::ended, app.get(), [&] {
        if (!own.store)
            watchStore(own.start(), printer);
    });
    // The returned task is dropped on purpose: a QCoro task's coroutine runs on without it, and
    // the event loop resumes it after each wait.
    QObject::connect(app.get(), &RunningInstance::started, app.get(), [&] { handOver(*app, own, printer); });
    return QCoreApplication::exec();
}

} // namespace StatusCommand
