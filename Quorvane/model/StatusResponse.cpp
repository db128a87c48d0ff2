#include "model/StatusResponse.h"

#include "model/DecodeError.h"

#include <QByteArrayView>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <simdjson.h>
#include <span>
#include <string_view>
#include <type_traits>

// The status document can hold thousands of providers, so it is not decoded through a generic
// tree of QJsonValues. simdjson checks the whole text (structure, UTF-8, escapes, numbers) in
// its parse; one walk over its result then applies the decoding rules and builds the values.
// The key path of a failure is kept as a chain of frames on the stack and only turned into text
// when something fails.

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using namespace std::string_view_literals;

using Problem = DecodeError::Problem;

struct Path
{
    const Path *parent = nullptr;
    std::string_view key; // the member's key, or empty for a list element
    qsizetype index = -1; // the list element's index, or -1 for a member

    [[nodiscard]] QString text() const
    {
        if (!parent)
            return QString();
        const QString above = parent->text();
        if (index >= 0)
            return above + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        const QString name = QString::fromUtf8(QByteArrayView(key.data(), qsizetype(key.size())));
        return above.isEmpty() ? name : above + QLatin1Char('.') + name;
    }
};

[[noreturn]] void fail(const Path &path, Problem problem)
{
    throw DecodeError::at(path.text(), problem);
}

QString parseProblem(simdjson::error_code error)
{
    switch (error) {
    case simdjson::EMPTY:
        return QStringLiteral("there is no value");
    case simdjson::DEPTH_ERROR:
        return QStringLiteral("values are nested too deeply");
    case simdjson::STRING_ERROR:
    case simdjson::UNCLOSED_STRING:
        return QStringLiteral("a string is malformed");
    case simdjson::UNESCAPED_CHARS:
        return QStringLiteral("a string holds an unescaped control character");
    case simdjson::UTF8_ERROR:
        return QStringLiteral("the text is not UTF-8");
    case simdjson::NUMBER_ERROR:
        return QStringLiteral("a number is malformed or out of range");
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
        return QStringLiteral("an illegal value");
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
        return QStringLiteral("the document is too large");
    default:
        return QStringLiteral("the structure is malformed");
    }
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Refuses a key that appears twice among `keys` (the keys of one object that the decoder does
// not list; listed keys are checked as they are found).
void refuseDuplicates(QVarLengthArray<std::string_view, 8> &keys, const Path &object)
{
    if (keys.size() < 2)
        return;
    std::sort(keys.begin(), keys.end());
    if (const auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end())
        fail(Path{&object, *twice}, Problem::duplicate);
}

// A value under a key that no type lists: ignored, except that an object anywhere inside it
// must not repeat a key either.
void checkIgnored(const element &value, const Path &path)
{
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (!value.get(array)) {
        qsizetype index = 0;
        for (const element item : array) {
            checkIgnored(item, Path{&path, {}, index});
            ++index;
        }
    } else if (!value.get(object)) {
        QVarLengthArray<std::string_view, 8> keys;
        for (const simdjson::dom::key_value_pair field : object) {
            keys.append(field.key);
            checkIgnored(field.value, Path{&path, field.key});
        }
        refuseDuplicates(keys, path);
    }
}

// One JSON object of the document and the keys its type lists. Each listed member is found in
// the one pass over the object's fields that the constructor makes.
class Object final
{
public:
    static constexpr std::size_t maxKeys = 8;

    template<std::size_t N>
    Object(const element &value, const Path &path, const std::array<std::string_view, N> &keys)
        : m_path(path)
        , m_keys(keys)
    {
        static_assert(N <= maxKeys);
        simdjson::dom::object object;
        if (value.get(object))
            fail(path, Problem::notObject);
        QVarLengthArray<std::string_view, 8> ignored;
        for (const simdjson::dom::key_value_pair field : object) {
            const auto listed = std::find(keys.begin(), keys.end(), field.key);
            if (listed == keys.end()) {
                ignored.append(field.key);
                checkIgnored(field.value, Path{&path, field.key});
                continue;
            }
            const auto slot = std::size_t(listed - keys.begin());
            if (m_found & (1u << slot))
                fail(Path{&path, field.key}, Problem::duplicate);
            m_found |= 1u << slot;
            m_values[slot] = field.value;
        }
        refuseDuplicates(ignored, path);
    }

    [[nodiscard]] QString text(std::string_view key) const { return toText(key, required(key)); }

    [[nodiscard]] std::optional<QString> optionalText(std::string_view key) const
    {
        const std::optional<element> value = optional(key);
        return value ? std::optional(toText(key, *value)) : std::nullopt;
    }

    [[nodiscard]] std::optional<QList<QString>> optionalTextList(std::string_view key) const
    {
        const std::optional<element> value = optional(key);
        if (!value)
            return std::nullopt;
        const Path list{&m_path, key};
        QList<QString> texts;
        forEach(list, *value, [&](const element &item, const Path &path) {
            std::string_view text;
            if (item.get(text))
                fail(path, Problem::notText);
            texts.append(toQString(text));
        });
        return texts;
    }

    // `decode` turns each element, which must be an object, into a value.
    template<typename Decode>
    [[nodiscard]] auto list(std::string_view key, Decode decode) const
    {
        return decodeList(key, required(key), decode);
    }

    template<typename Decode>
    [[nodiscard]] auto optionalList(std::string_view key, Decode decode) const
        -> std::optional<QList<std::invoke_result_t<Decode, const element &, const Path &>>>
    {
        const std::optional<element> value = optional(key);
        if (!value)
            return std::nullopt;
        return decodeList(key, *value, decode);
    }

private:
    template<typename Decode>
    auto decodeList(std::string_view key, const element &value, Decode decode) const
    {
        const Path list{&m_path, key};
        QList<std::invoke_result_t<Decode, const element &, const Path &>> values;
        forEach(list, value, [&](const element &item, const Path &path) { values.append(decode(item, path)); });
        return values;
    }

    template<typename Visit>
    static void forEach(const Path &list, const element &value, Visit visit)
    {
        simdjson::dom::array array;
        if (value.get(array))
            fail(list, Problem::notList);
        qsizetype index = 0;
        for (const element item : array) {
            visit(item, Path{&list, {}, index});
            ++index;
        }
    }

    QString toText(std::string_view key, const element &value) const
    {
        std::string_view text;
        if (value.get(text))
            fail(Path{&m_path, key}, Problem::notText);
        return toQString(text);
    }

    std::size_t slot(std::string_view key) const
    {
        return std::size_t(std::find(m_keys.begin(), m_keys.end(), key) - m_keys.begin());
    }

    element required(std::string_view key) const
    {
        const std::size_t at = slot(key);
        if (!(m_found & (1u << at)))
            fail(Path{&m_path, key}, Problem::missing);
        if (m_values[at].is_null())
            fail(Path{&m_path, key}, Problem::null);
        return m_values[at];
    }

    std::optional<element> optional(std::string_view key) const
    {
        const std::size_t at = slot(key);
        if (!(m_found & (1u << at)) || m_values[at].is_null())
            return std::nullopt;
        return m_values[at];
    }

    const Path &m_path;
    std::span<const std::string_view> m_keys;
    std::array<element, maxKeys> m_values{};
    unsigned m_found = 0;
};

OpenItem decodeOpenItem(const element &value, const Path &path)
{
    static constexpr std::array keys{"title"sv, "url"sv, "severity"sv};
    const Object json(value, path, keys);
    return OpenItem{json.text("title"), json.optionalText("url"), json.optionalText("severity")};
}

Provider decodeProvider(const element &value, const Path &path)
{
    static constexpr std::array keys{"key"sv, "name"sv, "page"sv, "state"sv, "open"sv, "last_error"sv, "last_ok"sv};
    const Object json(value, path, keys);
    return Provider{json.text("key"),
                    json.text("name"),
                    json.optionalText("page"),
                    json.text("state"),
                    json.list("open", decodeOpenItem),
                    json.optionalText("last_error"),
                    json.optionalText("last_ok")};
}

ActiveIncident decodeActiveIncident(const element &value, const Path &path)
{
    static constexpr std::array keys{"provider"sv, "id"sv, "title"sv, "url"sv, "severity"sv};
    const Object json(value, path, keys);
    return ActiveIncident{json.text("provider"), json.text("id"), json.text("title"), json.optionalText("url"),
                          json.optionalText("severity")};
}

HistoryItem decodeHistoryItem(const element &value, const Path &path)
{
    static constexpr std::array keys{"ts"sv, "kind"sv, "provider"sv, "title"sv, "url"sv, "severity"sv};
    const Object json(value, path, keys);
    return HistoryItem{json.text("ts"),           json.text("kind"),
                       json.text("provider"),     json.text("title"),
                       json.optionalText("url"), json.optionalText("severity")};
}

} // namespace

StatusResponse decodeStatusResponse(const QByteArray &body)
{
    QByteArrayView text = body;
    // A byte-order mark is not JSON, but documents that start with one have always been read.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    // An empty view may have no address at all, which the parser would copy from.
    const char *bytes = text.isEmpty() ? "" : text.data();
    simdjson::dom::parser parser;
    element root;
    if (const simdjson::error_code error = parser.parse(bytes, std::size_t(text.size())).get(root))
        throw DecodeError::notJson(parseProblem(error));
    if (root.type() != element_type::OBJECT)
        throw DecodeError::notAnObject();

    static constexpr std::array keys{"last_run"sv, "channels"sv, "providers"sv, "active_incidents"sv, "history"sv,
                                     "user"sv};
    const Path top;
    const Object json(root, top, keys);
    return StatusResponse{json.optionalText("last_run"),
                          json.optionalTextList("channels"),
                          json.list("providers", decodeProvider),
                          json.list("active_incidents", decodeActiveIncident),
                          json.optionalList("history", decodeHistoryItem),
                          json.optionalText("user")};
}

Severity worst(const Provider &provider)
{
    Severity result = Severity::info;
    for (const OpenItem &item : provider.open)
        result = std::max(result, severityFromText(item.severity));
    return result;
}
