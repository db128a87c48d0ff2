#include "signature/BundleWalk.h"

#include "platform/CodeSigning.h"
#include "signature/OpenSslHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BundleSignature {

namespace {

// Far above any real bundle, low enough that a hostile tree cannot keep us hashing for long.
constexpr qsizetype maxEntries = 100'000;
constexpr qint64 maxBytes = qint64(2) << 30;
constexpr int maxDepth = 64;
// Links may lead through other links, as the kernel resolves them, up to its own limit.
constexpr int maxLinkHops = 40;

bool validUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::optional<QByteArray> sha256(int fd, qint64 &budget)
{
    const MdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        budget -= count;
        if (budget < 0)
            return std::nullopt;
        EVP_DigestUpdate(context.get(), buffer, size_t(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(digest), length).toHex();
}

// The names in a directory, "." and ".." left out; nothing when it cannot be listed. The listing
// has a descriptor of its own, so that its position is not shared with the caller's.
std::optional<QList<QByteArray>> names(int directoryFd)
{
    const int listingFd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *directory = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!directory) {
        if (listingFd >= 0)
            ::close(listingFd);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(directory);
    return names;
}

class Walker
{
public:
    explicit Walker(bool skipSignature)
        : m_skipSignature(skipSignature)
    {}

    int walk(int directoryFd, const QByteArray &prefix, int depth)
    {
        if (depth > maxDepth)
            return bundleTooLarge;
        const std::optional<QList<QByteArray>> listed = names(directoryFd);
        if (!listed)
            return unreadableEntry;
        for (const QByteArray &name : *listed) {
            if (m_skipSignature && prefix.isEmpty() && name == directoryName)
                continue;
            if (++m_count > maxEntries)
                return bundleTooLarge;
            if (!validUtf8(name))
                return forbiddenEntryType;
            const int status = visit(directoryFd, name, prefix.isEmpty() ? name : prefix + '/' + name, depth);
            if (status != 0)
                return status;
        }
        return 0;
    }

    // Each link must end inside the bundle when resolved the way the kernel does, hop by hop.
    int checkLinks() const
    {
        for (const Entry &entry : entries) {
            if (entry.type == Entry::Type::symlink && !staysInside(entry.path, maxLinkHops))
                return linkLeadsOut;
        }
        return 0;
    }

    QList<Entry> entries;

private:
    int visit(int directoryFd, const QByteArray &name, const QByteArray &path, int depth)
    {
        struct stat info
        {};
        if (::fstatat(directoryFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return unreadableEntry;
        if (S_ISDIR(info.st_mode)) {
            const FileDescriptor child(
                ::openat(directoryFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid())
                return unreadableEntry;
            entries.append(Entry{path, Entry::Type::directory, {}, {}, int(info.st_mode & 07777)});
            return walk(child.get(), path, depth + 1);
        }
        if (S_ISLNK(info.st_mode)) {
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(directoryFd, name.constData(), target.data(), size_t(target.size()));
            if (length < 0 || length >= target.size())
                return unreadableEntry;
            target.truncate(length);
            if (target.isEmpty() || target.startsWith('/'))
                return linkLeadsOut;
            if (!validUtf8(target))
                return forbiddenEntryType;
            entries.append(Entry{path, Entry::Type::symlink, {}, target, 0});
            m_links.insert(path, target);
            return 0;
        }
        if (!S_ISREG(info.st_mode))
            return forbiddenEntryType;
        // O_NONBLOCK: should the file turn into a pipe after the look above, opening it must not hang.
        const FileDescriptor file(
            ::openat(directoryFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened
        {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0)
            return unreadableEntry;
        if (!S_ISREG(opened.st_mode))
            return forbiddenEntryType;
        if (opened.st_size > m_budget)
            return bundleTooLarge;
        const std::optional<QByteArray> digest = sha256(file.get(), m_budget);
        if (!digest)
            return m_budget < 0 ? bundleTooLarge : unreadableEntry;
        entries.append(Entry{path, Entry::Type::file, *digest, {}, int(opened.st_mode & 07777)});
        return 0;
    }

    bool staysInside(const QByteArray &linkPath, int hops) const
    {
        QList<QByteArray> location = linkPath.split('/');
        location.removeLast();
        return resolve(location, m_links.value(linkPath), hops);
    }

    // Follows `target` from `location` (the components of a directory inside the bundle),
    // expanding links met on the way; false once a step would leave the bundle.
    bool resolve(QList<QByteArray> &location, const QByteArray &target, int hops) const
    {
        if (target.startsWith('/') || hops <= 0)
            return false;
        for (const QByteArray &component : target.split('/')) {
            if (component.isEmpty() || component == ".")
                continue;
            if (component == "..") {
                if (location.isEmpty())
                    return false;
                location.removeLast();
                continue;
            }
            location.append(component);
            const auto link = m_links.constFind(location.join('/'));
            if (link != m_links.constEnd()) {
                location.removeLast();
                if (!resolve(location, link.value(), hops - 1))
                    return false;
            }
        }
        return true;
    }

    bool m_skipSignature;
    QHash<QByteArray, QByteArray> m_links;
    qsizetype m_count = 0;
    qint64 m_budget = maxBytes;
};

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor openDirectory(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int walk(int directoryFd, QList<Entry> &entries, bool skipSignature)
{
    Walker walker(skipSignature);
    int status = walker.walk(directoryFd, {}, 0);
    if (status == 0)
        status = walker.checkLinks();
    if (status != 0)
        return status;
    std::sort(walker.entries.begin(), walker.entries.end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
    entries = walker.entries;
    return 0;
}

std::optional<QByteArray> readFile(int directoryFd, const char *name, qint64 limit)
{
    const FileDescriptor file(::openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info
    {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 || content.size() + count > limit)
            return std::nullopt;
        if (count == 0)
            return content;
        content.append(buffer, count);
    }
}

namespace {

struct Identity
{
    dev_t device;
    ino_t inode;
    friend bool operator==(const Identity &, const Identity &) = default;
};

std::optional<Identity> identity(int fd)
{
    struct stat info
    {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// A directory met on the way down: who it is, and the name of the child being emptied.
struct Level
{
    Identity identity;
    QByteArray child;
};

} // namespace

bool removeEntry(int directoryFd, const QByteArray &name)
{
    // A name longer than the file system takes names nothing there.
    if (::unlinkat(directoryFd, name.constData(), 0) == 0 || errno == ENOENT || errno == ENAMETOOLONG)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;

    // Down the tree one directory at a time, holding one descriptor and, for the way back up, the
    // identity of each directory above (so a ".." that leads elsewhere stops the removal). No
    // path is ever formed, so neither odd names nor depth get in the way.
    int current = ::openat(directoryFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (current < 0)
        return false;
    QList<Level> above;
    for (;;) {
        const std::optional<QList<QByteArray>> children = names(current);
        if (!children) {
            ::close(current);
            return false;
        }
        QByteArray subdirectory;
        for (const QByteArray &child : *children) {
            if (::unlinkat(current, child.constData(), 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM) {
                ::close(current);
                return false;
            }
            subdirectory = child;
            break;
        }
        if (!subdirectory.isEmpty()) {
            const std::optional<Identity> here = identity(current);
            const int next =
                ::openat(current, subdirectory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(current);
            if (!here || next < 0) {
                if (next >= 0)
                    ::close(next);
                return false;
            }
            above.append(Level{*here, subdirectory});
            current = next;
            continue;
        }
        // This directory is empty: climb back and remove it from its parent.
        if (above.isEmpty()) {
            ::close(current);
            return ::unlinkat(directoryFd, name.constData(), AT_REMOVEDIR) == 0;
        }
        const Level level = above.takeLast();
        const int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        if (parent < 0)
            return false;
        if (identity(parent) != level.identity || ::unlinkat(parent, level.child.constData(), AT_REMOVEDIR) != 0) {
            ::close(parent);
            return false;
        }
        current = parent;
    }
}

bool removePath(const QString &path)
{
    const QFileInfo entry(path);
    const FileDescriptor parent(
        ::open(QFile::encodeName(entry.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.valid() && removeEntry(parent.get(), QFile::encodeName(entry.fileName()));
}

} // namespace BundleSignature
