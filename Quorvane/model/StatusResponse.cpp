#include "model/StatusResponse.h"

#include "model/DecodeError.h"
#include "model/JsonText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// The place of `key` in `keys`, or the size of `keys` when it is not listed. Each listed key is
// compared with its size and bytes known when compiling, mostly a load or two instead of a call
// to memcmp.
template <const auto &keys, std::size_t... Slot>
std::size_t slotOf(std::string_view key, std::index_sequence<Slot...>)
{
    std::size_t slot = keys.size();
    (void)((key.size() == keys[Slot].size() && std::memcmp(key.data(), keys[Slot].data(), keys[Slot].size()) == 0
            && (slot = Slot, true))
           || ...);
    return slot;
}

// Calls `read(slot, value)` for each member of `item`'s object whose key is listed, `slot` being
// the key's place in `keys`. Refuses a listed key that appears twice or a required one missing.
template <const auto &keys, typename Read>
void readObject(element item, unsigned required, Read read)
{
    constexpr std::size_t N = keys.size();
    static_assert(N <= 32);
    simdjson::dom::object object;
    if (item.get_object().get(object))
        throw Refused{};
    unsigned found = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        const std::size_t slot = slotOf<keys>(member.key, std::make_index_sequence<N>());
        if (slot == N)
            continue;
        if (found & (1u << slot))
            throw Refused{};
        found |= 1u << slot;
        read(unsigned(slot), member.value);
    }
    if ((found & required) != required)
        throw Refused{};
}

// Whether every byte is ASCII, looked at eight at a time.
bool isAscii(std::string_view bytes)
{
    std::uint64_t any = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        any |= word;
    }
    for (; at < bytes.size(); ++at)
        any |= std::uint8_t(bytes[at]);
    return (any & 0x8080808080808080u) == 0;
}

// A text's bytes on the tape, valid while the tape is read.
struct Text
{
    std::string_view bytes;
    bool ascii = false;
};

Text bytesOf(element item)
{
    std::string_view bytes;
    if (item.get_string().get(bytes))
        throw Refused{};
    return Text{bytes, isAscii(bytes)};
}

// Whether `made` is exactly `text`. Only ASCII bytes are compared as characters: other UTF-8
// bytes read one by one could equal a different text of the same length.
bool same(const QString &made, const Text &text)
{
    return text.ascii && made.size() == qsizetype(text.bytes.size())
        && QStringView(made) == QLatin1StringView(text.bytes.data(), qsizetype(text.bytes.size()));
}

// A tag made of a short text's size and three of its bytes, which tells most words apart before
// their bytes are compared; never 0.
std::uint32_t tagOf(std::string_view bytes)
{
    return std::uint32_t(bytes.size()) | std::uint32_t(std::uint8_t(bytes.front())) << 8
        | std::uint32_t(std::uint8_t(bytes[bytes.size() / 2])) << 16 | std::uint32_t(std::uint8_t(bytes.back())) << 24;
}

// Makes one document's strings. A document holds a hundred thousand short texts at 5000
// providers; one allocation each would be most of the decoding, and most of the memory it takes.
// So ASCII texts, the common case, are widened (the parser has checked the text as UTF-8
// already) one after the other into blocks of a page, and each string is a slice of its block:
// it shares the block's reference count, as a string shares its data with its copies, and the
// block is freed with the last slice. Each slice ends in a '\0', as a string's data does. A
// string that outlives its document keeps at most its page. Texts that recur through a document
// (severities, states) share one string. The bytes seen are the parser's, valid while the
// document is read.
class Strings
{
public:
    Strings() = default;
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    ~Strings() { endBlock(); }

    QString make(const Text &text)
    {
        const auto size = qsizetype(text.bytes.size());
        if (!text.ascii || size == 0 || size >= blockSize)
            return JsonText::toQString(text.bytes);
        if (m_block.freeSpaceAtEnd() < size + 1)
            startBlock();
        char16_t *const slice = m_block.end();
        for (qsizetype at = 0; at < size; ++at)
            slice[at] = char16_t(std::uint8_t(text.bytes[std::size_t(at)]));
        slice[size] = u'\0';
        m_block.size += size + 1;
        ++m_slices;
        return QString(QStringPrivate(m_block.d_ptr(), slice, size));
    }

    QString text(element item) { return make(bytesOf(item)); }

    // Absent and null both leave `to` empty.
    void setOptional(std::optional<QString> &to, element item)
    {
        std::string_view bytes;
        if (!item.get_string().get(bytes))
            to.emplace(make(Text{bytes, isAscii(bytes)}));
        else if (!item.is_null())
            throw Refused{};
    }

    // For texts that recur: copies straight from the kept string, with no temporary in between.
    void setRepeated(QString &to, element item) { setRepeated(to, bytesOf(item)); }
    void setRepeated(QString &to, const Text &text)
    {
        if (const QString *found = kept(text))
            to = *found;
        else
            to = make(text);
    }

    void setRepeatedOptional(std::optional<QString> &to, element item)
    {
        std::string_view bytes;
        if (!item.get_string().get(bytes)) {
            const Text text{bytes, isAscii(bytes)};
            if (const QString *found = kept(text))
                to.emplace(*found);
            else
                to.emplace(make(text));
        } else if (!item.is_null()) {
            throw Refused{};
        }
    }

private:
    // A block's reference count is raised once, for as many slices as it could hold, when it is
    // started, and what its slices did not take is given back when it is left: a slice then costs
    // no atomic increment of its own. Until then the count stays above the slices alive, so one
    // dropped early cannot free the block.
    void startBlock()
    {
        endBlock();
        m_block = QStringPrivate(QTypedArrayData<char16_t>::allocate(blockSize));
        // Each slice takes two characters at least: one of its own and its '\0'.
        m_reserved = int(m_block.freeSpaceAtEnd() / 2);
        m_block.d_ptr()->ref_.fetchAndAddRelaxed(m_reserved);
        m_slices = 0;
    }

    void endBlock()
    {
        if (m_block.d_ptr())
            m_block.d_ptr()->ref_.fetchAndSubRelaxed(m_reserved - m_slices);
    }

    // The string kept for `text`, made and kept now where there is none; nothing for texts too
    // long or empty.
    const QString *kept(const Text &text)
    {
        if (text.bytes.empty() || text.bytes.size() > maxKeptSize)
            return nullptr;
        const std::uint32_t tag = tagOf(text.bytes);
        for (std::size_t slot = 0; slot < entries; ++slot) {
            if (m_tags[slot] == tag && m_bytes[slot] == text.bytes)
                return &m_texts[slot];
        }
        const std::size_t slot = m_next++ % entries;
        m_tags[slot] = tag;
        m_bytes[slot] = text.bytes;
        m_texts[slot] = make(text);
        return &m_texts[slot];
    }

    // Characters in a block: with the block's header and the allocator's own, one page.
    static constexpr qsizetype blockSize = (4096 - 64) / qsizetype(sizeof(char16_t));

    static constexpr std::size_t maxKeptSize = 32;
    static constexpr std::size_t entries = 8;

    QStringPrivate m_block; // the block being filled; none at first
    int m_reserved = 0; // references the block holds for its slices
    int m_slices = 0; // made in it
    // A slot's tag is 0 until it is used.
    std::array<std::uint32_t, entries> m_tags{};
    std::array<std::string_view, entries> m_bytes;
    std::array<QString, entries> m_texts;
    std::size_t m_next = 0;
};

// The service lists each open item again among the active incidents, provider by provider and
// in the same order, naming the provider by its key or its name, so an incident's provider, title
// and address are mostly strings made already. Walking the providers in step with the incidents
// finds each with one comparison; an incident out of step makes its own strings. Only the
// provider at hand and the next one with open items are tried, so a hostile order costs no more
// than that.
class InStep
{
public:
    explicit InStep(const QList<Provider> &providers)
        : m_providers(providers)
        , m_next(nextWithOpenItems(-1))
    {}

    // The key or name equal to `text` of the provider at hand or of the next one with open items,
    // which then becomes the provider at hand.
    const QString *provider(const Text &text)
    {
        if (m_at >= 0) {
            if (const QString *found = keyOrName(m_providers.at(m_at), text))
                return found;
        }
        if (m_next < m_providers.size()) {
            if (const QString *found = keyOrName(m_providers.at(m_next), text)) {
                m_at = m_next;
                m_item = 0;
                m_next = nextWithOpenItems(m_at);
                return found;
            }
        }
        return nullptr;
    }

    // The provider at hand's next open item when its title is `title`.
    const OpenItem *item(const Text &title)
    {
        if (m_at < 0)
            return nullptr;
        const QList<OpenItem> &open = m_providers.at(m_at).open;
        if (m_item >= open.size() || !same(open.at(m_item).title, title))
            return nullptr;
        return &open.at(m_item++);
    }

private:
    static const QString *keyOrName(const Provider &provider, const Text &text)
    {
        if (same(provider.key, text))
            return &provider.key;
        if (same(provider.name, text))
            return &provider.name;
        return nullptr;
    }

    qsizetype nextWithOpenItems(qsizetype after) const
    {
        qsizetype next = after + 1;
        while (next < m_providers.size() && m_providers.at(next).open.isEmpty())
            ++next;
        return next;
    }

    const QList<Provider> &m_providers;
    qsizetype m_at = -1; // none yet
    qsizetype m_item = 0;
    qsizetype m_next;
};

// Each value is made in its place in the list, reserved ahead, instead of being moved there.
template <typename T, typename Decode>
QList<T> listOf(element item, Decode decode)
{
    simdjson::dom::array array;
    if (item.get_array().get(array))
        throw Refused{};
    QList<T> values;
    values.reserve(qsizetype(array.size()));
    for (const element inner : array)
        decode(inner, values.emplaceBack());
    return values;
}

template <typename T, typename Decode>
QList<T> list(element item, Decode decode)
{
    if (item.is_null())
        throw Refused{};
    return listOf<T>(item, decode);
}

constexpr std::array openItemKeys{"title"sv, "url"sv, "severity"sv};

void decodeOpenItem(element item, OpenItem &open, Strings &strings)
{
    readObject<openItemKeys>(item, 0b1, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            open.title = strings.text(member);
            break;
        case 1:
            strings.setOptional(open.url, member);
            break;
        default:
            strings.setRepeatedOptional(open.severity, member);
        }
    });
}

constexpr std::array providerKeys{"key"sv, "name"sv, "page"sv, "state"sv, "open"sv, "last_error"sv, "last_ok"sv};

void decodeProvider(element item, Provider &provider, Strings &strings)
{
    readObject<providerKeys>(item, 0b11011, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            provider.key = strings.text(member);
            break;
        case 1:
            provider.name = strings.text(member);
            break;
        case 2:
            strings.setOptional(provider.page, member);
            break;
        case 3:
            strings.setRepeated(provider.state, member);
            break;
        case 4:
            provider.open =
                list<OpenItem>(member, [&](element open, OpenItem &into) { decodeOpenItem(open, into, strings); });
            break;
        case 5:
            strings.setOptional(provider.lastError, member);
            break;
        default:
            strings.setOptional(provider.lastOk, member);
        }
    });
}

constexpr std::array incidentKeys{"provider"sv, "id"sv, "title"sv, "url"sv, "severity"sv};

void decodeActiveIncident(element item, ActiveIncident &incident, Strings &strings, InStep &inStep)
{
    // Provider, title and address are made last, in that order, whatever their order in the text.
    element provider;
    element title;
    std::optional<element> url;
    readObject<incidentKeys>(item, 0b111, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            provider = member;
            break;
        case 1:
            incident.id = strings.text(member);
            break;
        case 2:
            title = member;
            break;
        case 3:
            url = member;
            break;
        default:
            strings.setRepeatedOptional(incident.severity, member);
        }
    });
    const Text name = bytesOf(provider);
    const Text words = bytesOf(title);
    // Assigned in branches: a conditional expression would copy into a temporary first.
    const OpenItem *open = nullptr;
    if (const QString *known = inStep.provider(name)) {
        incident.provider = *known;
        open = inStep.item(words);
    } else {
        strings.setRepeated(incident.provider, name);
    }
    if (open)
        incident.title = open->title;
    else
        incident.title = strings.make(words);
    if (!url || url->is_null())
        return;
    const Text address = bytesOf(*url);
    if (open && open->url && same(*open->url, address))
        incident.url = open->url;
    else
        incident.url.emplace(strings.make(address));
}

constexpr std::array historyKeys{"ts"sv, "kind"sv, "provider"sv, "title"sv, "url"sv, "severity"sv};

void decodeHistoryItem(element item, HistoryItem &history, Strings &strings)
{
    readObject<historyKeys>(item, 0b1111, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            history.ts = strings.text(member);
            break;
        case 1:
            history.kind = strings.text(member);
            break;
        case 2:
            history.provider = strings.text(member);
            break;
        case 3:
            history.title = strings.text(member);
            break;
        case 4:
            strings.setOptional(history.url, member);
            break;
        default:
            strings.setOptional(history.severity, member);
        }
    });
}

constexpr std::array documentKeys{"last_run"sv,         "channels"sv, "providers"sv,
                                  "active_incidents"sv, "history"sv,  "user"sv};

StatusResponse decodeDocument(element root)
{
    StatusResponse status;
    Strings strings;
    // The incidents share the providers' strings, so the providers are made first whatever the
    // order of the text.
    element providers;
    element incidents;
    readObject<documentKeys>(root, 0b1100, [&](unsigned slot, element member) {
        switch (slot) {
        case 0:
            strings.setOptional(status.lastRun, member);
            break;
        case 1:
            if (!member.is_null())
                status.channels =
                    listOf<QString>(member, [&](element text, QString &into) { into = strings.make(bytesOf(text)); });
            break;
        case 2:
            providers = member;
            break;
        case 3:
            incidents = member;
            break;
        case 4:
            if (!member.is_null())
                status.history = listOf<HistoryItem>(
                    member, [&](element history, HistoryItem &into) { decodeHistoryItem(history, into, strings); });
            break;
        default:
            strings.setOptional(status.user, member);
        }
    });
    status.providers =
        list<Provider>(providers, [&](element provider, Provider &into) { decodeProvider(provider, into, strings); });
    InStep inStep(status.providers);
    status.activeIncidents = list<ActiveIncident>(incidents, [&](element incident, ActiveIncident &into) {
        decodeActiveIncident(incident, into, strings, inStep);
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
