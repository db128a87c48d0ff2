#include "update/ReleaseArchive.h"

#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace {

constexpr qsizetype blockSize = 512;
// An extension header (pax records, a GNU long name) holds names, never data.
constexpr qint64 maxExtensionBytes = 64 * 1024;
// All names and link targets together; a real bundle needs a few hundred kilobytes.
constexpr qint64 maxNameBytes = qint64(16) << 20;
constexpr qsizetype pieceSize = 256 * 1024;

[[noreturn]] void damaged()
{
    throw UpdateError(QStringLiteral("The update's archive is damaged, so it wasn't installed."));
}

[[noreturn]] void tooLarge()
{
    throw UpdateError(QStringLiteral("The update is too large, so it wasn't installed."));
}

[[noreturn]] void unsafe()
{
    throw UpdateError(QStringLiteral("The update's archive holds an unsafe entry, so it wasn't installed."));
}

bool allZero(const char *bytes, qsizetype size)
{
    return std::all_of(bytes, bytes + size, [](char c) { return c == '\0'; });
}

// A text field: its bytes up to the first NUL, and nothing but NULs after it.
QByteArray textField(const char *header, int offset, int length)
{
    const char *start = header + offset;
    const char *nul = std::find(start, start + length, '\0');
    if (!allZero(nul, start + length - nul))
        damaged();
    return QByteArray(start, nul - start);
}

// A numeric field as honest tools write it: octal digits, then NULs or spaces to the end. A
// field that starts with a NUL, signs, base-256 and anything else are read differently by
// different tools, so they are refused.
qint64 octal(const char *header, int offset, int length)
{
    const char *field = header + offset;
    int i = 0;
    while (i < length && field[i] == ' ')
        ++i;
    const int digits = i;
    qint64 value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (qint64(1) << 50))
            damaged();
        value = value * 8 + (field[i] - '0');
    }
    if (i == digits)
        damaged();
    for (; i < length; ++i) {
        if (field[i] != '\0' && field[i] != ' ')
            damaged();
    }
    return value;
}

// A pax number: decimal digits only, no sign, no space.
qint64 decimal(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18)
        damaged();
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            damaged();
        value = value * 10 + (c - '0');
    }
    return value;
}

// A pax time: decimal seconds with an optional fraction, which is dropped.
qint64 seconds(const QByteArray &text)
{
    const qsizetype dot = text.indexOf('.');
    if (dot >= 0)
        decimal(text.mid(dot + 1));
    return decimal(dot < 0 ? text : text.left(dot));
}

qint64 unsignedChecksum(const char *header)
{
    qint64 sum = 0;
    for (int i = 0; i < blockSize; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum;
}

bool validUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The name's components with "." and empty ones dropped; refuses absolute names, "..", names
// that are not UTF-8, and names with nothing left.
QList<QByteArray> components(const QByteArray &name)
{
    if (name.startsWith('/') || !validUtf8(name))
        unsafe();
    QList<QByteArray> parts;
    for (const QByteArray &part : name.split('/')) {
        if (part == "..")
            unsafe();
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    if (parts.isEmpty())
        unsafe();
    return parts;
}

// A relative link stays inside when it climbs only at its start and never above the top of the
// archive: after the climb every component descends, through directories or through links that
// themselves stay inside.
void checkLinkTarget(const QList<QByteArray> &link, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/') || !validUtf8(target))
        unsafe();
    qsizetype depth = link.size() - 1;
    bool climbing = true;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..") {
            climbing = false;
            continue;
        }
        if (!climbing || --depth < 0)
            unsafe();
    }
}

// The records of a pax extended header, "<length> <key>=<value>\n" repeated. Only keys whose
// meaning is known pass; each may appear once.
QHash<QByteArray, QByteArray> paxRecords(const QByteArray &data)
{
    static const QSet<QByteArray> known{"path",  "linkpath", "size", "mtime", "atime",
                                        "ctime", "uid",      "gid",  "uname", "gname"};
    QHash<QByteArray, QByteArray> records;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype space = data.indexOf(' ', pos);
        if (space <= pos || data.at(pos) == '0')
            damaged();
        const qint64 length = decimal(data.mid(pos, space - pos));
        if (length > data.size() - pos || data.at(pos + length - 1) != '\n')
            damaged();
        const QByteArray record = data.mid(space + 1, pos + length - space - 2);
        const qsizetype equals = record.indexOf('=');
        if (equals <= 0 || equals == record.size() - 1)
            damaged();
        const QByteArray key = record.left(equals);
        if (!known.contains(key))
            unsafe();
        if (records.contains(key))
            damaged();
        records.insert(key, record.mid(equals + 1));
        pos += length;
    }
    return records;
}

} // namespace

namespace ReleaseArchive {

// The gzip data unpacked a block at a time into a bounded buffer; concatenated members form one
// stream. Reading past the end of the data is damage, past the bound too much.
class Inflater final
{
public:
    Inflater(const QByteArray &gzip, qint64 limit)
        : m_gzip(gzip)
        , m_limit(limit)
        , m_buffer(pieceSize, Qt::Uninitialized)
    {
        // 16 + MAX_WBITS: gzip framing only, no raw or zlib streams.
        if (inflateInit2(&m_stream, 16 + MAX_WBITS) != Z_OK)
            damaged();
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_gzip.constData()));
        m_stream.avail_in = uInt(m_gzip.size());
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    [[nodiscard]] qint64 position() const { return m_position; }

    // Exactly `size` bytes.
    void read(char *out, qint64 size)
    {
        while (size > 0) {
            if (m_start == m_end && !fill())
                damaged();
            const qint64 count = std::min<qint64>(size, m_end - m_start);
            if (out) {
                std::memcpy(out, m_buffer.constData() + m_start, size_t(count));
                out += count;
            }
            m_start += count;
            m_position += count;
            size -= count;
        }
    }
    void skip(qint64 size) { read(nullptr, size); }

    // Unpacks what is left, keeping none of it: the whole download must be sound gzip data
    // within the bound, even where tar would stop reading.
    void drain()
    {
        m_start = m_end;
        while (fill())
            m_start = m_end;
    }

private:
    // Refills the empty buffer; false at the end of the data.
    bool fill()
    {
        m_start = m_end = 0;
        while (m_end == 0) {
            if (m_finished)
                return false;
            m_stream.next_out = reinterpret_cast<Bytef *>(m_buffer.data());
            m_stream.avail_out = uInt(m_buffer.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            m_end = m_buffer.size() - qsizetype(m_stream.avail_out);
            m_total += m_end;
            if (m_total > m_limit)
                tooLarge();
            if (result == Z_STREAM_END) {
                if (m_stream.avail_in == 0)
                    m_finished = true;
                else if (inflateReset(&m_stream) != Z_OK)
                    damaged();
                continue;
            }
            if (result != Z_OK || (m_end == 0 && m_stream.avail_in == 0))
                damaged();
        }
        return true;
    }

    const QByteArray m_gzip;
    qint64 m_limit;
    z_stream m_stream = {};
    QByteArray m_buffer;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
    qint64 m_position = 0;
    qint64 m_total = 0;
    bool m_finished = false;
};

QList<Entry> check(const QByteArray &gzip, Limits limits)
{
    Inflater tar(gzip, limits.unpackedBytes);
    // `implied`: a directory met only on the way to an entry below it, so far.
    enum class Seen { implied, directory, file, link };
    struct Place
    {
        Seen kind;
        qsizetype index; // in `entries`
    };
    QHash<QByteArray, Place> seen;
    QList<Entry> entries;
    qint64 nameBytes = 0;
    std::optional<QByteArray> longName;
    std::optional<QByteArray> longLink;
    std::optional<QHash<QByteArray, QByteArray>> pax;
    char header[blockSize];

    for (;;) {
        tar.read(header, blockSize);
        if (allZero(header, blockSize)) {
            // Extensions describe the entry after them; one before the end is damage.
            if (longName || longLink || pax)
                damaged();
            break;
        }
        const bool posix = std::memcmp(header + 257,
                                       "ustar\0"
                                       "00",
                                       8)
            == 0;
        const bool gnu = std::memcmp(header + 257, "ustar  \0", 8) == 0;
        // Old-style headers and other versions read differently from tool to tool. GNU tar's
        // own fields past the name (times of incremental dumps, sparse maps) are not ours to
        // understand; a POSIX header ends in padding.
        if ((!posix && !gnu) || (gnu && !allZero(header + 345, blockSize - 345))
            || (posix && !allZero(header + 500, blockSize - 500)))
            damaged();
        if (octal(header, 148, 8) != unsignedChecksum(header))
            damaged();
        const char type = header[156];
        qint64 size = octal(header, 124, 12);

        if (type == 'x' || type == 'L' || type == 'K') {
            if (size > maxExtensionBytes)
                tooLarge();
            QByteArray data(size, Qt::Uninitialized);
            tar.read(data.data(), size);
            tar.skip((blockSize - size % blockSize) % blockSize);
            if (type == 'x') {
                if (pax)
                    damaged();
                pax = paxRecords(data);
                continue;
            }
            // A GNU long name or link: the text, closed by at most one NUL.
            if (data.endsWith('\0'))
                data.chop(1);
            std::optional<QByteArray> &slot = type == 'L' ? longName : longLink;
            if (slot || data.isEmpty() || data.contains('\0'))
                damaged();
            slot = data;
            continue;
        }

        QByteArray name = textField(header, 0, 100);
        if (posix) {
            if (const QByteArray prefix = textField(header, 345, 155); !prefix.isEmpty())
                name = prefix + '/' + name;
        }
        QByteArray target = textField(header, 157, 100);
        qint64 mtime = octal(header, 136, 12);
        const int mode = int(octal(header, 100, 8) & 0777);
        if (longName)
            name = *longName;
        if (longLink)
            target = *longLink;
        if (pax) {
            if ((longName && pax->contains("path")) || (longLink && pax->contains("linkpath")))
                damaged();
            name = pax->value("path", name);
            target = pax->value("linkpath", target);
            if (pax->contains("size"))
                size = decimal(pax->value("size"));
            if (pax->contains("mtime"))
                mtime = seconds(pax->value("mtime"));
            for (const char *key : {"atime", "ctime"}) {
                if (pax->contains(key))
                    seconds(pax->value(key));
            }
            for (const char *key : {"uid", "gid"}) {
                if (pax->contains(key))
                    decimal(pax->value(key));
            }
        }
        longName.reset();
        longLink.reset();
        pax.reset();
        if (name.contains('\0') || target.contains('\0'))
            damaged();
        // Written back as octal in eleven digits.
        if (mtime >= (qint64(1) << 33))
            damaged();

        Entry entry;
        switch (type) {
        case '0':
        case '\0':
        case '7':
            entry.kind = Entry::Kind::file;
            break;
        case '5':
            entry.kind = Entry::Kind::directory;
            break;
        case '2':
            entry.kind = Entry::Kind::symlink;
            break;
        default: // hard links, devices, pipes, global, sparse and other extensions
            unsafe();
        }
        // tar takes any entry named with a trailing "/" for a directory.
        if (entry.kind != Entry::Kind::directory && name.endsWith('/'))
            damaged();
        // Directories and links carry no data; one that claims some would make tar and this walk
        // disagree about where the next header starts.
        if (entry.kind != Entry::Kind::file && size != 0)
            damaged();
        const QList<QByteArray> parts = components(name);
        if (entry.kind == Entry::Kind::symlink)
            checkLinkTarget(parts, target);

        entry.path = parts.join('/');
        // No set-id or sticky bit survives; the owner may always write, so the tree can go again.
        entry.mode = entry.kind == Entry::Kind::symlink ? 0777
            : entry.kind == Entry::Kind::directory      ? mode | 0700
                                                        : mode | 0600;
        entry.size = size;
        entry.target = entry.kind == Entry::Kind::symlink ? target : QByteArray();
        entry.mtime = mtime;
        entry.offset = tar.position();

        // Every name and target is kept, each parent once: together they are bounded.
        const auto append = [&](const Entry &accepted, Seen kind) {
            if (entries.size() >= limits.entries)
                tooLarge();
            nameBytes += accepted.path.size() + accepted.target.size();
            if (nameBytes > maxNameBytes)
                tooLarge();
            seen.insert(accepted.path, Place{kind, entries.size()});
            entries.append(accepted);
        };
        // Every parent is a directory; never a link, which tar would follow, nor a file. One
        // without an entry before this gets an entry here, so tar makes each directory from an
        // entry (not from the user's umask); an entry for it later sets its mode.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parentPath = parts.first(i).join('/');
            const auto parent = seen.constFind(parentPath);
            if (parent == seen.cend())
                append(Entry{parentPath, Entry::Kind::directory, 0755, 0, {}, mtime, 0}, Seen::implied);
            else if (parent->kind != Seen::directory && parent->kind != Seen::implied)
                unsafe();
        }
        // An entry appears once, except a directory that an earlier entry implied.
        const Seen kind = entry.kind == Entry::Kind::directory ? Seen::directory
            : entry.kind == Entry::Kind::file                  ? Seen::file
                                                               : Seen::link;
        if (const auto earlier = seen.find(entry.path); earlier != seen.end()) {
            if (earlier->kind != Seen::implied || kind != Seen::directory)
                unsafe();
            earlier->kind = Seen::directory;
            entries[earlier->index].mode = entry.mode;
            entries[earlier->index].mtime = entry.mtime;
        } else {
            append(entry, kind);
        }
        tar.skip(size + (blockSize - size % blockSize) % blockSize);
    }
    tar.drain();
    if (entries.isEmpty())
        damaged();
    return entries;
}

namespace {

void putOctal(char *header, int offset, int length, qint64 value)
{
    const QByteArray text = QByteArray::number(value, 8).rightJustified(length - 1, '0');
    std::memcpy(header + offset, text.constData(), size_t(length - 1));
}

QByteArray block(const QByteArray &name, char type, int mode, qint64 size, qint64 mtime, const QByteArray &target)
{
    QByteArray header(blockSize, '\0');
    char *bytes = header.data();
    std::memcpy(bytes, name.constData(), size_t(name.size()));
    putOctal(bytes, 100, 8, mode);
    putOctal(bytes, 108, 8, 0);
    putOctal(bytes, 116, 8, 0);
    putOctal(bytes, 124, 12, size);
    putOctal(bytes, 136, 12, mtime);
    bytes[156] = type;
    std::memcpy(bytes + 157, target.constData(), size_t(target.size()));
    std::memcpy(bytes + 257,
                "ustar\0"
                "00",
                8);
    putOctal(bytes, 148, 7, unsignedChecksum(bytes));
    bytes[155] = ' ';
    return header;
}

QByteArray paxRecord(const QByteArray &key, const QByteArray &value)
{
    const QByteArray body = ' ' + key + '=' + value + '\n';
    // The length counts its own digits.
    qsizetype length = body.size() + 1;
    while (QByteArray::number(length).size() + body.size() != length)
        ++length;
    return QByteArray::number(length) + body;
}

QByteArray padding(qint64 size)
{
    return QByteArray((blockSize - size % blockSize) % blockSize, '\0');
}

// An entry's headers: ustar alone when its name and target fit their fields (with room for a
// closing NUL), else a pax header before it with the long ones.
QByteArray headers(const Entry &entry)
{
    const QByteArray name = entry.kind == Entry::Kind::directory ? entry.path + '/' : entry.path;
    QByteArray records;
    if (name.size() >= 100)
        records += paxRecord("path", name);
    if (entry.target.size() >= 100)
        records += paxRecord("linkpath", entry.target);
    QByteArray out;
    if (!records.isEmpty())
        out = block("././@PaxHeader", 'x', 0644, records.size(), entry.mtime, {}) + records + padding(records.size());
    const char type = entry.kind == Entry::Kind::directory ? '5' : entry.kind == Entry::Kind::symlink ? '2' : '0';
    return out
        + block(name.size() >= 100 ? QByteArray("././@LongName") : name, type, entry.mode, entry.size, entry.mtime,
                entry.target.size() >= 100 ? QByteArray() : entry.target);
}

} // namespace

Writer::Writer(const QByteArray &gzip, QList<Entry> entries)
    // The data was unpacked once within its bound already; this pass reads no further than it.
    : m_inflater(std::make_unique<Inflater>(gzip, std::numeric_limits<qint64>::max()))
    , m_entries(std::move(entries))
{}

Writer::~Writer() = default;

QByteArray Writer::next()
{
    QByteArray out;
    while (out.size() < pieceSize && !m_done) {
        if (m_dataLeft > 0) {
            const qint64 count = std::min<qint64>(m_dataLeft, pieceSize - out.size());
            const qsizetype before = out.size();
            out.resize(before + count);
            m_inflater->read(out.data() + before, count);
            m_dataLeft -= count;
            if (m_dataLeft == 0)
                out += padding(m_padding);
            continue;
        }
        if (m_index == m_entries.size()) {
            // The end: two zero blocks.
            out += QByteArray(2 * blockSize, '\0');
            m_done = true;
            break;
        }
        const Entry &entry = m_entries.at(m_index++);
        out += headers(entry);
        if (entry.kind == Entry::Kind::file && entry.size > 0) {
            m_inflater->skip(entry.offset - m_inflater->position());
            m_dataLeft = entry.size;
            m_padding = entry.size;
        }
    }
    return out;
}

QByteArray checkedTar(const QByteArray &gzip, Limits limits)
{
    Writer writer(gzip, check(gzip, limits));
    QByteArray tar;
    for (QByteArray piece = writer.next(); !piece.isEmpty(); piece = writer.next())
        tar += piece;
    return tar;
}

void extract(const QByteArray &gzip, const QString &directory, Limits limits)
{
    Writer writer(gzip, check(gzip, limits));
    // --preserve-permissions: the modes written above, not narrowed by the user's umask, so a
    // program keeps the execute bits its signature seals.
    Updater::run(QStringLiteral("/usr/bin/tar"),
                 {QStringLiteral("--extract"), QStringLiteral("--file=-"), QStringLiteral("--directory=") + directory,
                  QStringLiteral("--no-same-owner"), QStringLiteral("--preserve-permissions"),
                  QStringLiteral("--no-overwrite-dir")},
                 [&writer] { return writer.next(); });
}

} // namespace ReleaseArchive
