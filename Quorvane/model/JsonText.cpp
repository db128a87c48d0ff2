/*
 * Reads JSON text with simdjson in two ways: step by step through Document, or in one go through
 * Tape. Both borrow the parsers and the padded buffer that each thread keeps, so a new Document or
 * Tape overwrites what an earlier one on that thread still refers to. A Document is read from
 * root() forward and closed with finish(). After a failure, checkWhole() starts over and tells
 * broken JSON from a valid document of the wrong shape. Destructors free buffers that have grown
 * too large.
 */
#include "model/JsonText.h"

#include "model/DecodeError.h"

#include <cstring>
#include <memory>
#include <utility>

namespace JsonText {

namespace {

using simdjson::ondemand::json_type;

QString problem(simdjson::error_code error)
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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte-order mark is not JSON, but documents that start with one have always been read.
QByteArrayView withoutByteOrderMark(QByteArrayView text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
}

// The parsers and the padded copy of the text they read, one of each per thread.
struct Kept
{
    simdjson::ondemand::parser parser;
    simdjson::dom::parser tapeParser;
    std::unique_ptr<char[]> text;
    // Bytes allocated for `text`, padding included.
    std::size_t textCapacity = 0;

    void release()
    {
        parser = simdjson::ondemand::parser();
        tapeParser = simdjson::dom::parser();
        text.reset();
        textCapacity = 0;
    }

    // Copies `text` after a byte-order mark into the padded buffer and returns its size.
    std::size_t hold(QByteArrayView text)
    {
        text = withoutByteOrderMark(text);
        const std::size_t size = std::size_t(text.size());
        // simdjson may read up to SIMDJSON_PADDING bytes past the text, so that room must belong
        // to the buffer. Even an empty text allocates it, which keeps the pointer valid.
        if (textCapacity < size + simdjson::SIMDJSON_PADDING) {
            textCapacity = size + simdjson::SIMDJSON_PADDING;
            this->text = std::make_unique_for_overwrite<char[]>(textCapacity);
        }
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0)
            std::memcpy(this->text.get(), text.data(), size);
        // Blanks overwrite what a longer, earlier document left there, which could otherwise run
        // on from the last token.
        std::memset(this->text.get() + size, ' ', simdjson::SIMDJSON_PADDING);
        return size;
    }

    // Whether the buffers have grown past what is kept between documents.
    bool tooLarge() const
    {
        return parser.capacity() > Document::keptCapacity || tapeParser.capacity() > Document::keptCapacity;
    }
};

Kept &kept()
{
    thread_local Kept instance;
    return instance;
}

} // namespace

QString Path::text() const
{
    // The root has no parent and adds nothing. Each link adds its own step, so "setup", then
    // "channels", then index 2 reads "setup.channels[2]".
    if (!parent)
        return QString();
    const QString above = parent->text();
    // An index of zero or more marks a list element, whose key is empty.
    if (index >= 0)
        return above + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    const QString name = toQString(key);
    return above.isEmpty() ? name : above + QLatin1Char('.') + name;
}

void malformed(simdjson::error_code error)
{
    throw DecodeError::notJson(problem(error));
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string_view token(value &item)
{
    // The raw token runs up to the start of the next one, so the "12" in `12 ,` arrives with its
    // blank.
    std::string_view text = item.raw_json_token();
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Follows JSON's number grammar by hand, since callers take the raw token without simdjson's
// conversion. "-0.5e+3" passes; "1." fails for want of digits after the point.
bool isNumber(std::string_view token)
{
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < token.size() && isDigit(token[at]))
            ++at;
        return at > start;
    };
    if (at < token.size() && token[at] == '-')
        ++at;
    // A leading zero must stand alone: for "01" the scan stops before the 1, and the length test
    // at the end refuses it.
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == token.size();
}

// Walks a value only to validate it. The on-demand parser doesn't check what it skips, so each
// key, string, number and literal has to be visited.
void checkIgnored(value &item, int depth)
{
    if (depth >= Document::maxDepth)
        malformed(simdjson::DEPTH_ERROR);
    json_type type;
    check(item.type().get(type));
    switch (type) {
    case json_type::array: {
        simdjson::ondemand::array array;
        check(item.get_array().get(array));
        for (auto element : array) {
            value inner;
            check(std::move(element).get(inner));
            checkIgnored(inner, depth + 1);
        }
        break;
    }
    case json_type::object: {
        simdjson::ondemand::object object;
        check(item.get_object().get(object));
        for (auto member : object) {
            simdjson::ondemand::field field;
            check(std::move(member).get(field));
            std::string_view key;
            check(field.unescaped_key().get(key));
            checkIgnored(field.value(), depth + 1);
        }
        break;
    }
    case json_type::string: {
        std::string_view text;
        // The text isn't used; unescaping it is what brings a bad escape to light.
        check(item.get_string().get(text));
        break;
    }
    case json_type::number:
        if (!isNumber(token(item)))
            malformed(simdjson::NUMBER_ERROR);
        break;
    case json_type::boolean: {
        const std::string_view literal = token(item);
        if (literal != "true" && literal != "false")
            malformed(simdjson::T_ATOM_ERROR);
        break;
    }
    case json_type::null:
        if (token(item) != "null")
            malformed(simdjson::N_ATOM_ERROR);
        break;
    }
}

Document::Document(QByteArrayView text)
{
    m_size = kept().hold(text);
    start();
}

void Document::start()
{
    Kept &state = kept();
    // The document reads from the thread's buffer and doesn't own it. The capacity passed along
    // tells simdjson how much padding follows the text.
    check(state.parser.iterate(state.text.get(), m_size, state.textCapacity).get(m_document));
}

Document::~Document()
{
    Kept &state = kept();
    // Buffers of ordinary size stay for the next document, which saves allocating them again.
    if (state.tooLarge())
        state.release();
}

simdjson::ondemand::object Document::root()
{
    json_type type;
    check(m_document.type().get(type));
    // Tested before get_object() so that another type at the top gets its own message and not a
    // structure error.
    if (type != json_type::object)
        throw DecodeError::notAnObject();
    simdjson::ondemand::object object;
    check(m_document.get_object().get(object));
    return object;
}

void Document::finish()
{
    // Past the root's end there is no location left to point at.
    const char *location = nullptr;
    // Any other outcome means that text follows the root, as in `{} x`.
    if (m_document.current_location().get(location) != simdjson::OUT_OF_BOUNDS)
        malformed(simdjson::TRAILING_CONTENT);
}

// Throws if the text isn't valid JSON and returns normally if it is, which lets the caller rethrow
// its own error.
void Document::checkWhole()
{
    // A failed step may have left the document unusable, so the text is read anew.
    start();
    json_type type;
    check(m_document.type().get(type));
    switch (type) {
    case json_type::object:
    case json_type::array: {
        value root;
        check(m_document.get_value().get(root));
        checkIgnored(root, 0);
        break;
    }
    // simdjson doesn't hand out a scalar root as a value, so checkIgnored() can't take it, and the
    // scalar cases are checked here.
    case json_type::string: {
        std::string_view text;
        check(m_document.get_string().get(text));
        break;
    }
    case json_type::number:
    case json_type::boolean:
    case json_type::null: {
        std::string_view literal;
        check(m_document.raw_json_token().get(literal));
        while (!literal.empty() && isBlank(literal.back()))
            literal.remove_suffix(1);
        if (type == json_type::number ? !isNumber(literal)
                                      : literal != "true" && literal != "false" && literal != "null")
            malformed(type == json_type::number ? simdjson::NUMBER_ERROR : simdjson::N_ATOM_ERROR);
        break;
    }
    }
    finish();
}

Tape::Tape(const QByteArray &text)
{
    Kept &state = kept();
    const char *bytes = nullptr;
    std::size_t size = 0;
    // Only read: Qt names the room at the end through the non-const accessor alone.
    if (const_cast<QByteArray &>(text).data_ptr().freeSpaceAtEnd() >= roomPastText) {
        // Enough room already follows the text, so it is parsed where it lies, without a copy.
        // Skipping the mark moves only the start.
        const QByteArrayView inPlace = withoutByteOrderMark(text);
        bytes = inPlace.data();
        size = std::size_t(inPlace.size());
    } else {
        size = state.hold(text);
        bytes = state.text.get();
    }
    // The allocation also sets the depth limit. A failure here or in the parse throws nothing and
    // leaves m_root unassigned.
    if (state.tapeParser.capacity() < size && state.tapeParser.allocate(size, maxDepth))
        return;
    simdjson::dom::element root;
    // `false` tells simdjson not to make its own padded copy, since both branches above provide
    // the padding.
    if (!state.tapeParser.parse(bytes, size, false).get(root))
        m_root = root;
}

Tape::~Tape()
{
    Kept &state = kept();
    if (state.tooLarge())
        state.release();
}

} // namespace JsonText
