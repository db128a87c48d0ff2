#include "update/ReleaseArchive.h"

#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace {

constexpr qsizetype blockSize = 512;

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

// Every member of the gzip stream, inflated into memory and cut off once past the bound.
QByteArray gunzip(const QByteArray &gzip, qint64 limit)
{
    z_stream stream = {};
    // 16 + MAX_WBITS: gzip framing only, no raw or zlib streams.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        damaged();
    const auto end = qScopeGuard([&] { inflateEnd(&stream); });

    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    constexpr qsizetype chunk = qsizetype(1) << 20;
    for (;;) {
        if (out.size() >= limit)
            tooLarge();
        const qsizetype before = out.size();
        out.resize(before + chunk);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(chunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + chunk - qsizetype(stream.avail_out));
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0)
                break;
            // Concatenated gzip members form one stream.
            if (inflateReset(&stream) != Z_OK)
                damaged();
            continue;
        }
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0))
            damaged();
    }
    if (out.size() > limit)
        tooLarge();
    return out;
}

QByteArray field(const char *header, int offset, int length)
{
    const QByteArray bytes(header + offset, length);
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// An octal number field, NUL- or space-terminated. The base-256 form is refused: no release
// needs sizes beyond what octal holds.
qint64 octal(const char *header, int offset, int length)
{
    const QByteArray text = field(header, offset, length).trimmed();
    if (text.isEmpty())
        return 0;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '7' || value > (qint64(1) << 50))
            damaged();
        value = value * 8 + (c - '0');
    }
    return value;
}

void writeOctal(char *header, int offset, int length, qint64 value)
{
    const QByteArray text = QByteArray::number(value, 8).rightJustified(length - 1, '0');
    memcpy(header + offset, text.constData(), size_t(length - 1));
    header[offset + length - 1] = '\0';
}

qint64 checksum(const char *header)
{
    qint64 sum = 0;
    for (int i = 0; i < blockSize; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum;
}

// The name's components with "." dropped; refuses absolute names, "..", and empty names.
QStringList components(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\0'))
        unsafe();
    QStringList parts;
    for (const QString &part : QString::fromUtf8(name).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            unsafe();
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty())
        unsafe();
    return parts;
}

// A relative link stays inside when it climbs only at its start and never above the top of the
// archive: after the climb every component descends, through directories or through links that
// themselves stay inside.
void checkLinkTarget(const QStringList &link, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/') || target.contains('\0'))
        unsafe();
    qsizetype depth = link.size() - 1;
    bool climbing = true;
    for (const QString &part : QString::fromUtf8(target).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part != QLatin1String("..")) {
            climbing = false;
            continue;
        }
        if (!climbing || --depth < 0)
            unsafe();
    }
}

// Records of a pax extended header: "<length> <key>=<value>\n", repeated.
QHash<QByteArray, QByteArray> paxRecords(const QByteArray &data)
{
    QHash<QByteArray, QByteArray> records;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype space = data.indexOf(' ', pos);
        if (space < 0)
            damaged();
        bool ok = false;
        const qsizetype length = data.mid(pos, space - pos).toLongLong(&ok);
        if (!ok || length <= space - pos + 1 || pos + length > data.size() || data.at(pos + length - 1) != '\n')
            damaged();
        const QByteArray record = data.mid(space + 1, pos + length - space - 2);
        const qsizetype equals = record.indexOf('=');
        if (equals <= 0)
            damaged();
        records.insert(record.left(equals), record.mid(equals + 1));
        pos += length;
    }
    return records;
}

} // namespace

namespace ReleaseArchive {

QByteArray checkedTar(const QByteArray &gzip, Limits limits)
{
    QByteArray tar = gunzip(gzip, limits.unpackedBytes);
    // `implied`: a directory that tar makes on the way to an entry below it.
    enum class Kind { implied, directory, file, link };
    QHash<QString, Kind> seen;
    std::optional<QByteArray> longName;
    std::optional<QByteArray> longLink;
    QHash<QByteArray, QByteArray> pax;

    qsizetype pos = 0;
    for (;;) {
        if (pos + blockSize > tar.size())
            damaged();
        char *header = tar.data() + pos;
        if (std::all_of(header, header + blockSize, [](char c) { return c == '\0'; }))
            break;
        if (octal(header, 148, 8) != checksum(header))
            damaged();
        const char type = header[156];
        qint64 size = octal(header, 124, 12);
        const qsizetype dataStart = pos + blockSize;
        if (size > tar.size() - dataStart)
            damaged();
        const QByteArray data = tar.mid(dataStart, size);
        // Extension headers describe the entry that follows them.
        if (type == 'x') {
            pax.insert(paxRecords(data));
            pos = dataStart + (size + blockSize - 1) / blockSize * blockSize;
            continue;
        }
        if (type == 'L' || type == 'K') {
            (type == 'L' ? longName : longLink) = field(data.constData(), 0, int(data.size()));
            pos = dataStart + (size + blockSize - 1) / blockSize * blockSize;
            continue;
        }

        QByteArray name = field(header, 0, 100);
        const bool ustar = memcmp(header + 257, "ustar\0" "00", 8) == 0;
        if (ustar && header[345] != '\0')
            name = field(header, 345, 155) + '/' + name;
        if (longName)
            name = *longName;
        QByteArray linkTarget = longLink ? *longLink : field(header, 157, 100);
        for (auto it = pax.cbegin(); it != pax.cend(); ++it) {
            if (it.key() == "path")
                name = it.value();
            else if (it.key() == "linkpath")
                linkTarget = it.value();
            else if (it.key() == "size") {
                bool ok = false;
                size = it.value().toLongLong(&ok);
                if (!ok || size < 0 || size > tar.size() - dataStart)
                    damaged();
            } else if (it.key().startsWith("GNU.sparse"))
                unsafe();
        }
        longName.reset();
        longLink.reset();
        pax.clear();

        if (seen.size() >= limits.entries)
            tooLarge();
        const QStringList parts = components(name);
        const QString path = parts.join(QLatin1Char('/'));
        Kind kind = Kind::file;
        switch (type) {
        case '0':
        case '\0':
        case '7':
            break;
        case '5':
            kind = Kind::directory;
            break;
        case '2':
            kind = Kind::link;
            checkLinkTarget(parts, linkTarget);
            break;
        default: // hard links, devices, pipes, global and GNU extensions
            unsafe();
        }
        // Directories and links carry no data; one that claims some would make tar and this walk
        // disagree about where the next header starts.
        if (kind != Kind::file && size != 0)
            damaged();

        // An entry appears once, except a directory that an earlier entry implied.
        const auto earlier = seen.constFind(path);
        if (earlier != seen.cend() && !(*earlier == Kind::implied && kind == Kind::directory))
            unsafe();
        // Every parent is a directory; never a link, which tar would follow, nor a file.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString parentPath = parts.first(i).join(QLatin1Char('/'));
            const auto parent = seen.constFind(parentPath);
            if (parent == seen.cend())
                seen.insert(parentPath, Kind::implied);
            else if (*parent != Kind::directory && *parent != Kind::implied)
                unsafe();
        }
        seen.insert(path, kind);

        // No set-id or sticky bit survives; the owner may always write, so the tree can go again.
        qint64 mode = octal(header, 100, 8) & 0777;
        mode |= kind == Kind::directory ? 0700 : 0600;
        writeOctal(header, 100, 8, mode);
        writeOctal(header, 148, 7, checksum(header));
        header[155] = ' ';

        pos = dataStart + (size + blockSize - 1) / blockSize * blockSize;
        if (pos > tar.size())
            damaged();
    }
    if (seen.isEmpty())
        damaged();
    // tar stops at the first zero block as well: nothing after it is extracted.
    tar.truncate(pos);
    tar.append(QByteArray(2 * blockSize, '\0'));
    return tar;
}

void extract(const QByteArray &gzip, const QString &directory, Limits limits)
{
    const QByteArray tar = checkedTar(gzip, limits);
    Updater::run(QStringLiteral("/usr/bin/tar"),
                 {QStringLiteral("--extract"), QStringLiteral("--file=-"), QStringLiteral("--directory=") + directory,
                  QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions"),
                  QStringLiteral("--no-overwrite-dir")},
                 tar);
}

} // namespace ReleaseArchive
