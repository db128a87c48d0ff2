#pragma once

#include <QString>
#include <optional>

// Puts a new tree in the place of an installed one in one step, so that a crash or a power cut
// leaves either the old or the new one there, never a mix or nothing.
class ItemReplacer
{
public:
    virtual ~ItemReplacer() = default;
    // Exchanges the two entries, which both exist in the same file system: afterwards `installed`
    // holds what was at `replacement` and `replacement` holds the old tree. Gives the failure's
    // description when that fails, and then nothing has moved.
    [[nodiscard]] virtual std::optional<QString> exchange(const QString &installed, const QString &replacement) = 0;
    // Removes the entry at `path` and everything below it, whatever its names and however deep,
    // never following a link. True when nothing is left there.
    [[nodiscard]] virtual bool remove(const QString &path) = 0;
};
