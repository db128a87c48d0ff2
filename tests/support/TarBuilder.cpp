/*
 * Builds a tar stream in memory and compresses bytes with zlib. The methods for single entry types
 * go through entry() to edited(), which lays out the 512-byte header and appends it with the
 * padded content to m_stream; raw() appends bytes as they are. Calls chain in archive order, so
 * pax() belongs right before the entry it describes.
 */
#include "TarBuilder.h"

#include <cstring>
#include <zlib.h>

namespace {

void putOctal(QByteArray &header, int offset, int length, qint64 value)
{
    // The last byte of the field is left alone as its terminator: 0644 in a field of 8 becomes
    // "0000644". The value must fit in length - 1 octal digits.
    const QByteArray text = QByteArray::number(value, 8).rightJustified(length - 1, '0');
    std::memcpy(header.data() + offset, text.constData(), size_t(length - 1));
}

QByteArray padded(const QByteArray &data)
{
    // The outer remainder keeps full blocks as they are: 1000 bytes get 24 more, 1024 get none.
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

QByteArray deflateAll(z_stream &stream, QByteArray input, int flush)
{
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(input.data());
    stream.avail_in = uInt(input.size());
    // A full buffer may mean that more output waits, so the loop ends at the first call that
    // leaves room.
    do {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

} // namespace

TarBuilder &TarBuilder::entry(char type, const QByteArray &name, const QByteArray &content, int mode,
                              const QByteArray &linkName)
{
    return edited([](char *) {}, type, name, content, mode, linkName);
}

TarBuilder &TarBuilder::edited(const std::function<void(char *header)> &edit, char type, const QByteArray &name,
                               const QByteArray &content, int mode, const QByteArray &linkName)
{
    QByteArray header(512, '\0');
    std::memcpy(header.data(), name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
    putOctal(header, 100, 8, mode);
    putOctal(header, 108, 8, 0);
    putOctal(header, 116, 8, 0);
    putOctal(header, 124, 12, content.size());
    putOctal(header, 136, 12, 1700000000);
    header[156] = type;
    std::memcpy(header.data() + 157, linkName.constData(), size_t(std::min<qsizetype>(linkName.size(), 100)));
    // The literal is split because "\000" in one piece would be read as a single octal escape.
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    edit(header.data());
    // The checksum counts its own field as eight spaces. It is written as six digits, and the last
    // two spaces stay. Whatever `edit` put in this field is overwritten.
    std::memset(header.data() + 148, ' ', 8);
    qint64 sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    putOctal(header, 148, 7, sum);
    m_stream += header + padded(content);
    return *this;
}

TarBuilder &TarBuilder::directory(const QByteArray &name, int mode)
{
    return entry('5', name, {}, mode);
}

TarBuilder &TarBuilder::file(const QByteArray &name, const QByteArray &content, int mode)
{
    return entry('0', name, content, mode);
}

TarBuilder &TarBuilder::symlink(const QByteArray &name, const QByteArray &target)
{
    return entry('2', name, {}, 0777, target);
}

TarBuilder &TarBuilder::pax(const QByteArray &key, const QByteArray &value)
{
    const QByteArray body = ' ' + key + '=' + value + '\n';
    // The length counts its own digits.
    qsizetype length = body.size() + 1;
    // For "path" and "abc" the body has 10 bytes: 11 fails, since two digits make 12, and 12 fits,
    // giving "12 path=abc".
    while (QByteArray::number(length).size() + body.size() != length)
        ++length;
    return entry('x', "PaxHeaders/next", QByteArray::number(length) + body);
}

TarBuilder &TarBuilder::raw(const QByteArray &bytes)
{
    m_stream += bytes;
    return *this;
}

QByteArray TarBuilder::tar() const
{
    return m_stream + QByteArray(1024, '\0');
}

QByteArray TarBuilder::gzipped(const QByteArray &data)
{
    z_stream stream = {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray out = deflateAll(stream, data, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray TarBuilder::gzippedZeros(qint64 bytes)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray out;
    // One stream spans all chunks, so only the call after the loop finishes it.
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        out += deflateAll(stream, chunk.left(std::min<qint64>(left, chunk.size())), Z_NO_FLUSH);
    out += deflateAll(stream, {}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}
