#pragma once

#include <QSet>
#include <QString>

// The files mapped into this process, from /proc/self/maps: its libraries, fonts and the like.
[[nodiscard]] QSet<QString> mappedFiles();

// Lets go of the pages this process holds of `files` wherever they are still the files' own
// contents: code, read-only data and fonts that it never wrote. They stay in the kernel's file
// cache, reclaimable like those of any file not in use, and the next use reads them back from
// there. A mapping that is writable, or that holds a page of its own (relocated data made
// read-only after loading), keeps every page.
void releaseFilePages(const QSet<QString> &files);
