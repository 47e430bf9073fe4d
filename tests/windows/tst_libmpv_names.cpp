// The file names of libmpv that Windows adds to the portable ones.
#include "Check.h"

#include "platform/media/MediaLibraryNames.h"

#include <set>
#include <string>

using telvora::platform::platformLibmpvNames;

int main()
{
    const std::set<std::string> portable = {"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll"};
    // Windows adds none today (the portable names are its own); whatever it
    // adds must be a bare DLL name that is not tried already.
    const auto names = platformLibmpvNames();
    std::set<std::string> seen;
    for (const std::string &name : names) {
        CHECK_AT(!portable.count(name), name);
        CHECK_AT(seen.insert(name).second, name);
        CHECK_AT(name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0, name);
        CHECK_AT(name.find_first_of("/\\") == std::string::npos, name);
    }
    return wintest::finish("tst_libmpv_names");
}
