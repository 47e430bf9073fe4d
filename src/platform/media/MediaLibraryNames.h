#pragma once

#include <string>
#include <vector>

// Qt-free so the Windows file can be compile-checked by the cross compiler.
namespace telvora::platform {

// File names of libmpv that this operating system adds after the portable
// names, in the order to try them. One file per system.
std::vector<std::string> platformLibmpvNames();

// Every file name to try, in order: the portable names ("libmpv-2.dll",
// "mpv-2.dll", "mpv-1.dll"), then this system's own, each bare (no folder, so
// the loader looks where the system's rules say) and each once.
std::vector<std::string> libmpvNames();

} // namespace telvora::platform
