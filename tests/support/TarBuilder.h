#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes tar streams entry by entry, including the ones no honest tool writes, and gzips them:
// the release archives of the tests, good and hostile.
class TarBuilder final
{
public:
    TarBuilder &directory(const QByteArray &name, int mode = 0755);
    TarBuilder &file(const QByteArray &name, const QByteArray &content, int mode = 0644);
    TarBuilder &symlink(const QByteArray &name, const QByteArray &target);
    // Any other entry type: '1' hard link, '3' character device, '6' FIFO, 'g' global header…
    TarBuilder &entry(char type, const QByteArray &name, const QByteArray &content = {}, int mode = 0644,
                      const QByteArray &linkName = {});
    // An entry whose header `edit` changes before its checksum is made: fields no honest tool
    // writes, other magics and versions.
    TarBuilder &edited(const std::function<void(char *header)> &edit, char type, const QByteArray &name,
                       const QByteArray &content = {}, int mode = 0644, const QByteArray &linkName = {});
    // A pax extended header ("x") for the next entry, with one record.
    TarBuilder &pax(const QByteArray &key, const QByteArray &value);
    // Raw bytes, for damaged streams.
    TarBuilder &raw(const QByteArray &bytes);

    // The stream with its two closing zero blocks.
    [[nodiscard]] QByteArray tar() const;
    [[nodiscard]] QByteArray gzip() const { return gzipped(tar()); }

    [[nodiscard]] static QByteArray gzipped(const QByteArray &data);
    // `bytes` zeros, gzipped without ever holding them in memory: a bomb.
    [[nodiscard]] static QByteArray gzippedZeros(qint64 bytes);

private:
    QByteArray m_stream;
};
