// The file names of libmpv the Windows build tries, in order.
#include "Check.h"

#include "platform/media/MediaLibraryNames.h"

#include <set>
#include <string>
#include <vector>

using telvora::platform::libmpvNames;

int main()
{
    const std::vector<std::string> names = libmpvNames();
    // The portable names come first, in their order: the DLL of mpv's current
    // builds before the older ones.
    const std::vector<std::string> portable = {"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll"};
    CHECK(names.size() >= portable.size());
    for (std::size_t i = 0; i < portable.size() && i < names.size(); ++i)
        CHECK_AT(names[i] == portable[i], names[i]);
    // Each is a bare DLL name, so the loader searches the program's folder and
    // the system's, never a path taken from elsewhere; and each is tried once.
    std::set<std::string> seen;
    for (const std::string &name : names) {
        CHECK_AT(seen.insert(name).second, name);
        CHECK_AT(name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0, name);
        CHECK_AT(name.find_first_of("/\\:") == std::string::npos, name);
    }
    return wintest::finish("tst_libmpv_names");
}
