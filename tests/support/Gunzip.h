#pragma once

#include <QByteArray>
#include <zlib.h>

// The bytes a gzip stream holds, as far as it can be read: tests use it to look inside the
// release archives they make or accept.
inline QByteArray gunzip(const QByteArray &gzip)
{
    z_stream stream = {};
    inflateInit2(&stream, 16 + MAX_WBITS);
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}
