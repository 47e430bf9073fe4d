#pragma once

#include <string>
#include <vector>

// Qt-free so the Windows file can be compile-checked by the cross compiler.
namespace telvora::platform {

// File names of libmpv that this operating system adds after the portable
// names ("libmpv-2.dll", "mpv-2.dll", "mpv-1.dll"), in the order to try them.
std::vector<std::string> platformLibmpvNames();

} // namespace telvora::platform
