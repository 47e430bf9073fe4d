#pragma once

#include <QString>

namespace telvora::platform {

// Where the program keeps its files.
//
// appDataRoot(): APPDATA when set (even if empty), else LOCALAPPDATA, else the
// per-OS fallback: the user's XDG data folder on Linux, the working folder on
// Windows. Callers append "Telvora 2.0" and their own sub-folders.
QString appDataRoot();

// The program's own data folder (session, device identity, token key):
// appDataRoot() followed by "Telvora 2.0". Not created here.
QString appDataFolder();

// Root of the image cache: APPDATA when set and not empty, else the temporary
// folder on Windows and the per-OS fallback of appDataRoot() (the user's XDG
// data folder) elsewhere. The cache itself lies below it, in
// "Telvora 2.0/cache/images".
QString imageCacheRoot();

// Joins path parts with the platform's separator handling of Qt ("/").
QString joinPath(const QString &a, const QString &b);

} // namespace telvora::platform
