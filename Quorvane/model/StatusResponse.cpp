#include "model/StatusResponse.h"

#include "model/DecodeError.h"
#include "model/JsonText.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

// The status document can hold thousands of providers, so it is not decoded through a generic
// tree of QJsonValues. The quick pass reads simdjson's tape, parsed with the processor's fastest
// kernel, and gives up at the first thing it does not like. The exact pass then reads the text
// again on demand, checking it and building the values; it decides what is refused and with
// which words. When it fails, the whole text is checked again, so that a fault in the text itself
// is what gets reported, as if the text had been checked first.

namespace {

using JsonText::check;
using JsonText::Path;
using JsonText::toQString;
using JsonText::value;
using namespace std::string_view_literals;

using Problem = DecodeError::Problem;

[[noreturn]] void fail(const Path &path, Problem problem)
{
    throw DecodeError::at(path.text(), problem);
}

// Calls `read(key, value, path)` for each member of `object` whose key is among `keys`, in the
// order of the text, and checks every other member as an ignored value. A listed key may appear
// once. Returns the listed keys found, one bit each.
template <std::size_t N, typename Read>
unsigned readMembers(simdjson::ondemand::object &object, const Path &path, const std::array<std::string_view, N> &keys,
                     Read read)
{
    static_assert(N <= 32);
    unsigned found = 0;
    for (auto member : object) {
        simdjson::ondemand::field field;
        check(std::move(member).get(field));
        std::string_view key;
        check(field.unescaped_key().get(key));
        const Path at{&path, key};
        const auto listed = std::find(keys.begin(), keys.end(), key);
        if (listed == keys.end()) {
            JsonText::checkIgnored(field.value(), 1);
            continue;
        }
        const unsigned bit = 1u << unsigned(listed - keys.begin());
        if (found & bit)
            fail(at, Problem::duplicate);
        found |= bit;
        read(key, field.value(), at);
    }
    return found;
}

template <std::size_t N, typename Read>
unsigned readObject(value &item, const Path &path, const std::array<std::string_view, N> &keys, Read read)
{
    simdjson::ondemand::object object;
    if (item.get_object().get(object))
        fail(path, Problem::notObject);
    return readMembers(object, path, keys, read);
}

// Fails on the first of `required` that is not among the keys `found`.
template <std::size_t N>
void require(unsigned found, const Path &path, const std::array<std::string_view, N> &keys,
             std::initializer_list<std::string_view> required)
{
    for (const std::string_view key : required) {
        const auto slot = unsigned(std::find(keys.begin(), keys.end(), key) - keys.begin());
        if (!(found & (1u << slot)))
            fail(Path{&path, key}, Problem::missing);
    }
}

bool isNull(value &item)
{
    bool null = false;
    check(item.is_null().get(null));
    return null;
}

QString textOf(value &item, const Path &path)
{
    std::string_view text;
    if (item.get_string().get(text))
        fail(path, Problem::notText);
    return toQString(text);
}

QString text(value &item, const Path &path)
{
    if (isNull(item))
        fail(path, Problem::null);
    return textOf(item, path);
}

std::optional<QString> optionalText(value &item, const Path &path)
{
    if (isNull(item))
        return std::nullopt;
    return textOf(item, path);
}

template <typename Visit>
void forEach(value &item, const Path &list, Visit visit)
{
    simdjson::ondemand::array array;
    if (item.get_array().get(array))
        fail(list, Problem::notList);
    qsizetype index = 0;
    for (auto element : array) {
        value inner;
        check(std::move(element).get(inner));
        visit(inner, Path{&list, {}, index});
        ++index;
    }
}

// `decode` turns each element, which must be an object, into a value.
template <typename Decode>
auto listOf(value &item, const Path &path, Decode decode)
{
    QList<std::invoke_result_t<Decode, value &, const Path &>> values;
    forEach(item, path, [&](value &element, const Path &at) { values.append(decode(element, at)); });
    return values;
}

template <typename Decode>
auto list(value &item, const Path &path, Decode decode)
{
    if (isNull(item))
        fail(path, Problem::null);
    return listOf(item, path, decode);
}

std::optional<QList<QString>> optionalTextList(value &item, const Path &path)
{
    if (isNull(item))
        return std::nullopt;
    QList<QString> texts;
    forEach(item, path, [&](value &element, const Path &at) { texts.append(textOf(element, at)); });
    return texts;
}

OpenItem decodeOpenItem(value &item, const Path &path)
{
    static constexpr std::array keys{"title"sv, "url"sv, "severity"sv};
    OpenItem open;
    const unsigned found = readObject(item, path, keys, [&](std::string_view key, value &member, const Path &at) {
        if (key == "title"sv)
            open.title = text(member, at);
        else if (key == "url"sv)
            open.url = optionalText(member, at);
        else
            open.severity = optionalText(member, at);
    });
    require(found, path, keys, {"title"sv});
    return open;
}

Provider decodeProvider(value &item, const Path &path)
{
    static constexpr std::array keys{"key"sv, "name"sv, "page"sv, "state"sv, "open"sv, "last_error"sv, "last_ok"sv};
    Provider provider;
    const unsigned found = readObject(item, path, keys, [&](std::string_view key, value &member, const Path &at) {
        if (key == "key"sv)
            provider.key = text(member, at);
        else if (key == "name"sv)
            provider.name = text(member, at);
        else if (key == "page"sv)
            provider.page = optionalText(member, at);
        else if (key == "state"sv)
            provider.state = text(member, at);
        else if (key == "open"sv)
            provider.open = list(member, at, decodeOpenItem);
        else if (key == "last_error"sv)
            provider.lastError = optionalText(member, at);
        else
            provider.lastOk = optionalText(member, at);
    });
    require(found, path, keys, {"key"sv, "name"sv, "state"sv, "open"sv});
    return provider;
}

ActiveIncident decodeActiveIncident(value &item, const Path &path)
{
    static constexpr std::array keys{"provider"sv, "id"sv, "title"sv, "url"sv, "severity"sv};
    ActiveIncident incident;
    const unsigned found = readObject(item, path, keys, [&](std::string_view key, value &member, const Path &at) {
        if (key == "provider"sv)
            incident.provider = text(member, at);
        else if (key == "id"sv)
            incident.id = text(member, at);
        else if (key == "title"sv)
            incident.title = text(member, at);
        else if (key == "url"sv)
            incident.url = optionalText(member, at);
        else
            incident.severity = optionalText(member, at);
    });
    require(found, path, keys, {"provider"sv, "id"sv, "title"sv});
    return incident;
}

HistoryItem decodeHistoryItem(value &item, const Path &path)
{
    static constexpr std::array keys{"ts"sv, "kind"sv, "provider"sv, "title"sv, "url"sv, "severity"sv};
    HistoryItem history;
    const unsigned found = readObject(item, path, keys, [&](std::string_view key, value &member, const Path &at) {
        if (key == "ts"sv)
            history.ts = text(member, at);
        else if (key == "kind"sv)
            history.kind = text(member, at);
        else if (key == "provider"sv)
            history.provider = text(member, at);
        else if (key == "title"sv)
            history.title = text(member, at);
        else if (key == "url"sv)
            history.url = optionalText(member, at);
        else
            history.severity = optionalText(member, at);
    });
    require(found, path, keys, {"ts"sv, "kind"sv, "provider"sv, "title"sv});
    return history;
}

StatusResponse decodeDocument(JsonText::Document &document)
{
    static constexpr std::array keys{"last_run"sv,         "channels"sv, "providers"sv,
                                     "active_incidents"sv, "history"sv,  "user"sv};
    const Path top;
    StatusResponse status;
    simdjson::ondemand::object root = document.root();
    const unsigned found = readMembers(root, top, keys, [&](std::string_view key, value &member, const Path &at) {
        if (key == "last_run"sv)
            status.lastRun = optionalText(member, at);
        else if (key == "channels"sv)
            status.channels = optionalTextList(member, at);
        else if (key == "providers"sv)
            status.providers = list(member, at, decodeProvider);
        else if (key == "active_incidents"sv)
            status.activeIncidents = list(member, at, decodeActiveIncident);
        else if (key == "history"sv)
            status.history = isNull(member) ? std::nullopt : std::optional(listOf(member, at, decodeHistoryItem));
        else
            status.user = optionalText(member, at);
    });
    require(found, top, keys, {"providers"sv, "active_incidents"sv});
    document.finish();
    return status;
}

namespace quick {

using simdjson::dom::element;

// Thrown where the quick pass gives up; the exact pass says why, or finds nothing wrong.
struct Refused
{};

// Calls `read(slot, value)` for each member of `item`'s object whose key is listed, `slot` being
// the key's place in `keys`. Refuses a listed key that appears twice or a required one missing.
template <std::size_t N, typename Read>
void readObject(element item, const std::array<std::string_view, N> &keys, unsigned required, Read read)
{
    static_assert(N <= 32);
    simdjson::dom::object object;
    if (item.get_object().get(object))
        throw Refused{};
    unsigned found = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        const auto listed = std::find(keys.begin(), keys.end(), member.key);
        if (listed == keys.end())
            continue;
        const auto slot = unsigned(listed - keys.begin());
        if (found & (1u << slot))
            throw Refused{};
        found |= 1u << slot;
        read(slot, member.value);
    }
    if ((found & required) != required)
        throw Refused{};
}

QString textOf(element item)
{
    std::string_view text;
    if (item.get_string().get(text))
        throw Refused{};
    return toQString(text);
}

QString text(element item)
{
    if (item.is_null())
        throw Refused{};
    return textOf(item);
}

std::optional<QString> optionalText(element item)
{
    if (item.is_null())
        return std::nullopt;
    return textOf(item);
}

// Texts that recur through a document (severities, states, a provider's key on each of its
// incidents) share one string instead of one allocation each. The bytes seen are the parser's,
// valid while the document is read.
class Repeats
{
public:
    QString text(element item)
    {
        if (item.is_null())
            throw Refused{};
        std::string_view bytes;
        if (item.get_string().get(bytes))
            throw Refused{};
        if (bytes.size() > maxSize)
            return toQString(bytes);
        for (const Entry &entry : m_entries) {
            if (entry.bytes == bytes && !entry.text.isNull())
                return entry.text;
        }
        Entry &entry = m_entries.at(m_next++ % m_entries.size());
        entry = Entry{bytes, toQString(bytes)};
        return entry.text;
    }

    std::optional<QString> optionalText(element item)
    {
        if (item.is_null())
            return std::nullopt;
        return text(item);
    }

private:
    static constexpr std::size_t maxSize = 32;

    struct Entry
    {
        std::string_view bytes;
        QString text;
    };
    std::array<Entry, 8> m_entries;
    std::size_t m_next = 0;
};

template <typename Decode>
auto listOf(element item, Decode decode)
{
    simdjson::dom::array array;
    if (item.get_array().get(array))
        throw Refused{};
    QList<std::invoke_result_t<Decode, element>> values;
    values.reserve(qsizetype(array.size()));
    for (const element inner : array)
        values.append(decode(inner));
    return values;
}

template <typename Decode>
auto list(element item, Decode decode)
{
    if (item.is_null())
        throw Refused{};
    return listOf(item, decode);
}

OpenItem decodeOpenItem(element item, Repeats &repeats)
{
    static constexpr std::array keys{"title"sv, "url"sv, "severity"sv};
    OpenItem open;
    readObject(item, keys, 0b1, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            open.title = text(member);
            break;
        case 1:
            open.url = optionalText(member);
            break;
        default:
            open.severity = repeats.optionalText(member);
        }
    });
    return open;
}

Provider decodeProvider(element item, Repeats &repeats)
{
    static constexpr std::array keys{"key"sv, "name"sv, "page"sv, "state"sv, "open"sv, "last_error"sv, "last_ok"sv};
    Provider provider;
    readObject(item, keys, 0b11011, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            provider.key = text(member);
            break;
        case 1:
            provider.name = text(member);
            break;
        case 2:
            provider.page = optionalText(member);
            break;
        case 3:
            provider.state = repeats.text(member);
            break;
        case 4:
            provider.open = list(member, [&](element open) { return decodeOpenItem(open, repeats); });
            break;
        case 5:
            provider.lastError = optionalText(member);
            break;
        default:
            provider.lastOk = optionalText(member);
        }
    });
    return provider;
}

ActiveIncident decodeActiveIncident(element item, Repeats &repeats)
{
    static constexpr std::array keys{"provider"sv, "id"sv, "title"sv, "url"sv, "severity"sv};
    ActiveIncident incident;
    readObject(item, keys, 0b111, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            incident.provider = repeats.text(member);
            break;
        case 1:
            incident.id = text(member);
            break;
        case 2:
            incident.title = text(member);
            break;
        case 3:
            incident.url = optionalText(member);
            break;
        default:
            incident.severity = repeats.optionalText(member);
        }
    });
    return incident;
}

HistoryItem decodeHistoryItem(element item)
{
    static constexpr std::array keys{"ts"sv, "kind"sv, "provider"sv, "title"sv, "url"sv, "severity"sv};
    HistoryItem history;
    readObject(item, keys, 0b1111, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            history.ts = text(member);
            break;
        case 1:
            history.kind = text(member);
            break;
        case 2:
            history.provider = text(member);
            break;
        case 3:
            history.title = text(member);
            break;
        case 4:
            history.url = optionalText(member);
            break;
        default:
            history.severity = optionalText(member);
        }
    });
    return history;
}

std::optional<QList<QString>> optionalTextList(element item)
{
    if (item.is_null())
        return std::nullopt;
    return listOf(item, textOf);
}

StatusResponse decodeDocument(element root)
{
    static constexpr std::array keys{"last_run"sv,         "channels"sv, "providers"sv,
                                     "active_incidents"sv, "history"sv,  "user"sv};
    StatusResponse status;
    Repeats repeats;
    readObject(root, keys, 0b1100, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            status.lastRun = optionalText(member);
            break;
        case 1:
            status.channels = optionalTextList(member);
            break;
        case 2:
            status.providers = list(member, [&](element provider) { return decodeProvider(provider, repeats); });
            break;
        case 3:
            status.activeIncidents =
                list(member, [&](element incident) { return decodeActiveIncident(incident, repeats); });
            break;
        case 4:
            status.history = member.is_null() ? std::nullopt : std::optional(listOf(member, decodeHistoryItem));
            break;
        default:
            status.user = optionalText(member);
        }
    });
    return status;
}

} // namespace quick

} // namespace

StatusResponse decodeStatusResponse(const QByteArray &body)
{
    {
        const JsonText::Tape tape(body);
        if (tape.root()) {
            try {
                return quick::decodeDocument(*tape.root());
            } catch (const quick::Refused &) {
            }
        }
    }
    JsonText::Document document(body);
    try {
        return decodeDocument(document);
    } catch (const DecodeError &) {
        document.checkWhole();
        throw;
    }
}

Severity worst(const Provider &provider)
{
    Severity result = Severity::info;
    for (const OpenItem &item : provider.open)
        result = std::max(result, severityFromText(item.severity));
    return result;
}
