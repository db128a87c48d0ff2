// The release archive's tar stream (gzipped here, since the fuzzer mutates plain bytes better):
// whatever the check accepts, the stream it writes for tar reads back as the same entries with
// the same data, so tar cannot see anything the check did not.

#include "FuzzInput.h"
#include "update/ReleaseArchive.h"
#include "update/UpdateError.h"

#include <zlib.h>

namespace {

QByteArray gzipped(const QByteArray &data)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    FuzzInput::require(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.truncate(out.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

QByteArray unpacked(const QByteArray &gzip)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray gzip = gzipped(FuzzInput::bytes(data, size));
    QList<ReleaseArchive::Entry> entries;
    QByteArray written;
    try {
        entries = ReleaseArchive::check(gzip);
        written = ReleaseArchive::checkedTar(gzip);
    } catch (const UpdateError &) {
        return 0;
    }

    const QByteArray rewritten = gzipped(written);
    QList<ReleaseArchive::Entry> reread;
    try {
        reread = ReleaseArchive::check(rewritten);
    } catch (const UpdateError &) {
        FuzzInput::require(false);
    }
    FuzzInput::require(reread.size() == entries.size());
    const QByteArray original = unpacked(gzip);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ReleaseArchive::Entry &before = entries.at(i);
        const ReleaseArchive::Entry &after = reread.at(i);
        FuzzInput::require(before.path == after.path && before.kind == after.kind && before.mode == after.mode
                           && before.size == after.size && before.target == after.target && before.mtime == after.mtime);
        FuzzInput::require(original.mid(before.offset, before.size) == written.mid(after.offset, after.size));
    }
    // Written once more, the stream is the same: nothing is left for a third reading to change.
    FuzzInput::require(ReleaseArchive::checkedTar(rewritten) == written);
    return 0;
}
