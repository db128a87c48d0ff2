#pragma once

#include <QString>
#include <optional>

// A bundle's information file, <bundle>/share/quorvane/bundle.json: {"identifier", "version"},
// written when the bundle is built. The file of an update is read before anything trusts it, so
// it is read with a size bound and every value is checked to be text.
struct BundleInfo
{
    std::optional<QString> identifier;
    std::optional<QString> version;

    // Gives no values for a missing, unreadable, oversized or malformed file.
    [[nodiscard]] static BundleInfo read(const QString &bundleRoot);
};
