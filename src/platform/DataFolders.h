#pragma once

#include <QString>

namespace telvora::platform {

// Where the program keeps its files.
//
// A folder variable counts as set only when it holds an absolute path: an
// empty or relative value would put the session and the token key in the
// working folder, so it is passed over like an unset one.
//
// appDataRoot(): APPDATA when set, else LOCALAPPDATA when set, else the
// per-OS fallback: the user's XDG data folder on Linux (XDG_DATA_HOME when
// set, else ~/.local/share), the working folder on Windows. Callers append
// "Telvora 2.0" and their own sub-folders.
QString appDataRoot();

// The program's own data folder (session, device identity, token key):
// appDataRoot() followed by "Telvora 2.0". Not created here: see
// ensurePrivateFolder().
QString appDataFolder();

// Root of the image cache: APPDATA when set (same rule as above), else the
// temporary folder on Windows and the per-OS fallback of appDataRoot() (the
// user's XDG data folder) elsewhere. The cache itself lies below it, in
// "Telvora 2.0/cache/images".
QString imageCacheRoot();

// Creates `folder` and any missing parent. On POSIX systems the folder itself
// is made owner-only (0700) and an existing one that others may enter is
// tightened to that (logged); Windows keeps the inherited access list. False
// when the folder cannot be created.
bool ensurePrivateFolder(const QString &folder);

// Joins path parts with the platform's separator handling of Qt ("/").
QString joinPath(const QString &a, const QString &b);

} // namespace telvora::platform
