#pragma once

#include <QString>

namespace telvora::platform {

// Where the program keeps its files.
//
// appDataRoot(): APPDATA when set (even if empty), else LOCALAPPDATA, else the
// per-OS fallback: the user's XDG data folder on Linux, the working folder on
// Windows. Callers append "Telvora 2.0" and their own sub-folders.
QString appDataRoot();

// Root of the image cache: APPDATA when set, else the per-OS fallback of
// appDataRoot() on Linux, the temporary folder on Windows.
QString imageCacheRoot();

// Joins path parts with the platform's separator handling of Qt ("/").
QString joinPath(const QString &a, const QString &b);

} // namespace telvora::platform
