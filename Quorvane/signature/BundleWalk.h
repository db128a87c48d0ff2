#pragma once

#include "signature/Documents.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A bundle's tree as the signature sees it, read and removed one directory descriptor at a
// time, never through a link.
namespace BundleSignature {

// An open file descriptor, closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A bundle's directory for reading, never through a link.
[[nodiscard]] FileDescriptor openDirectory(const QString &path);

// Reads what a directory holds, never following a link: 0 and the sorted entries, or the first
// negative status of CodeSigningStatus met on the way (a forbidden entry, a link leading out, a
// bundle too large, an unreadable entry). A bundle's own _CodeSignature is left out.
[[nodiscard]] int walk(int directoryFd, QList<Entry> &entries, bool skipSignature);

// A file of at most `limit` bytes under `directoryFd`, never through a link.
[[nodiscard]] std::optional<QByteArray> readFile(int directoryFd, const char *name, qint64 limit);

// Removes the entry `name` under `directoryFd` and, when it is a directory, everything below it,
// whatever the names and however deep: each step is relative to a directory descriptor and no
// link is followed (a link is removed, never what it points to). True when nothing is left.
[[nodiscard]] bool removeEntry(int directoryFd, const QByteArray &name);
// The same for a path: the entry it names, never following a link in its last component.
[[nodiscard]] bool removePath(const QString &path);

} // namespace BundleSignature
