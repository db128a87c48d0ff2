#pragma once

#include <QByteArray>
#include <QString>

// Makes this quorvane at home on the desktop: one desktop entry named by the app's identifier,
// which the menus, the Wayland app id and the notifications all name, with the bundle's icon;
// it handles quorvaneapp: addresses, so that the browser's redirect after a sign-in starts it,
// and is the scheme's default in the user's mimeapps.list. A system install's package brings
// the entry itself; a bundle anywhere else writes it in the user's data folder.
namespace SchemeHandler {

// Writes both for `program`, touching neither file when it already says so; the user's entry
// only where no package's entry serves `program`. Throws UserFacingError when a file can't be
// written.
void install(const QString &program);

// The entry's file name (<identifier>.desktop), the user's entry's path, and its text for `program`.
[[nodiscard]] QString desktopEntryName();
[[nodiscard]] QString desktopEntryPath();
[[nodiscard]] QByteArray desktopEntry(const QString &program);
// The icon the entry names for `program`: the scalable icon inside its bundle, else the
// identifier for the icon theme to find.
[[nodiscard]] QString iconFor(const QString &program);
// `mimeapps` with our entry as the default handler of our scheme, all else kept.
[[nodiscard]] QByteArray withDefaultHandler(const QByteArray &mimeapps);

} // namespace SchemeHandler
