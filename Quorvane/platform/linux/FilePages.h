#pragma once

#include "platform/Platform.h"

// The pages this process holds now of its read-only file mappings (code, read-only data,
// fonts), from /proc/self/maps and /proc/self/pagemap.
[[nodiscard]] FilePages heldFilePages();

// Lets go of the pages of read-only file mappings that this process has taken since `before`
// was noted, wherever they are still the files' own contents. They stay in the kernel's file
// cache, reclaimable like those of any file not in use, and the next use reads them back from
// there. A page the process wrote (relocated data made read-only after loading) and every page
// of a writable mapping stay.
void releaseFilePagesSince(const FilePages &before);
