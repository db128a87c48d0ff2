#pragma once

#include "platform/ItemReplacer.h"

// renameat2(2) with RENAME_EXCHANGE: the kernel swaps the two names atomically. Trees are removed
// relative to directory descriptors, so no name or depth stops the removal.
class RenameExchange final : public ItemReplacer
{
public:
    [[nodiscard]] std::optional<QString> exchange(const QString &installed, const QString &replacement) override;
    [[nodiscard]] bool remove(const QString &path) override;
};
