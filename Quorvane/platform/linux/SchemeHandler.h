#pragma once

#include <QByteArray>
#include <QString>

// Makes this quorvane the desktop's handler of quorvaneapp: addresses, so that the browser's
// redirect after a sign-in starts it: a desktop entry in the user's data folder that declares
// the scheme, and that entry as the scheme's default in the user's mimeapps.list.
namespace SchemeHandler {

// Writes both for `program`, touching neither file when it already says so. Throws
// UserFacingError when a file can't be written.
void install(const QString &program);

// The desktop entry's path, and its text for `program`.
[[nodiscard]] QString desktopEntryPath();
[[nodiscard]] QByteArray desktopEntry(const QString &program);
// `mimeapps` with quorvane.desktop as the default handler of our scheme, all else kept.
[[nodiscard]] QByteArray withDefaultHandler(const QByteArray &mimeapps);

} // namespace SchemeHandler
