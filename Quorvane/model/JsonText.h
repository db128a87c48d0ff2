#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <simdjson.h>
#include <string_view>

// What the document decoders share: one strict pass over JSON text with a parser that each
// thread keeps between documents, the key path of a failure, and the check of values that no
// decoder reads. A value under a key that a decoder does not list is ignored whatever valid JSON
// it holds (integers of any length, repeated keys); it is still checked to be JSON.
namespace JsonText {

using simdjson::ondemand::value;

// A key path kept as a chain of frames on the stack and turned into text only on failure.
struct Path
{
    const Path *parent = nullptr;
    std::string_view key; // the member's key, or empty for a list element
    qsizetype index = -1; // the list element's index, or -1 for a member

    [[nodiscard]] QString text() const;
};

// Throws DecodeError::notJson naming what simdjson found wrong.
[[noreturn]] void malformed(simdjson::error_code error);

// Throws DecodeError::notJson unless `error` is SUCCESS.
inline void check(simdjson::error_code error)
{
    if (error)
        malformed(error);
}

[[nodiscard]] QString toQString(std::string_view text);

// A literal or number token as the parser found it, without the blanks after it.
[[nodiscard]] std::string_view token(value &item);

// Whether `token` is a JSON number; its size does not matter.
[[nodiscard]] bool isNumber(std::string_view token);

// Checks that `item` is valid JSON all the way down, and consumes it.
void checkIgnored(value &item, int depth);

// One document's text parsed with the calling thread's parser. The parser's buffers are kept for
// the next document, so that a large document does not fault in fresh memory on every refresh,
// but only while they hold no more than `keptCapacity` bytes of text.
class Document final
{
public:
    static constexpr std::size_t keptCapacity = std::size_t(16) << 20;
    static constexpr int maxDepth = 1024;

    explicit Document(QByteArrayView text);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The top-level object; throws DecodeError when the text is not JSON or not an object.
    [[nodiscard]] simdjson::ondemand::object root();

    // Throws DecodeError::notJson unless the root object was consumed with nothing after it.
    void finish();

    // After a decoding failure: a fault in the text itself is the failure to report, so the whole
    // text is checked again from the start and a fault found there throws.
    void checkWhole();

private:
    void start();

    simdjson::ondemand::document m_document;
    std::size_t m_size = 0;
};

// One document's text parsed whole into simdjson's tape with the calling thread's parser. The
// on-demand reader above is built for the processors every build runs on, while this parser
// picks the fastest kernel of the processor at hand. It only tells whether the text is JSON of
// modest depth, not what is wrong with it: a caller reads the tape for the common case and leaves
// every refusal to Document, which reports it. Its buffers are kept like Document's.
//
// The parser reads up to `roomPastText` bytes past the text's end, whatever they hold. Text
// whose array has that room unused past its end (the transport leaves it) is read in place;
// other text is copied first.
class Tape final
{
public:
    // Deeper text is left to Document, whose depth rules are the ones that count.
    static constexpr std::size_t maxDepth = 64;
    static constexpr qsizetype roomPastText = simdjson::SIMDJSON_PADDING;

    explicit Tape(const QByteArray &text);
    ~Tape();
    Tape(const Tape &) = delete;
    Tape &operator=(const Tape &) = delete;

    // The root value, or nothing when the parser refused the text.
    [[nodiscard]] const std::optional<simdjson::dom::element> &root() const { return m_root; }

private:
    std::optional<simdjson::dom::element> m_root;
};

} // namespace JsonText
