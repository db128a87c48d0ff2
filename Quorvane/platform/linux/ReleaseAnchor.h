#pragma once

// The release anchor this build trusts, fixed when it is built (see the top-level CMakeLists.txt).
// Only the desktop's composition reads it. It is defined by one of two small libraries, the
// configured anchor's or the build tree's local one, and each executable links the one it is
// built under, so that a build under another anchor compiles one small file and nothing else.
namespace BuildSettings {
// Hex public key of the release anchor; empty when this build cannot update itself.
extern const char releaseAnchor[];
} // namespace BuildSettings
