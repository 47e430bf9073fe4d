/*
 * Joins the portable libmpv names and the system's own, dropping repeats.
 */
#include "platform/media/MediaLibraryNames.h"

#include <algorithm>

namespace telvora::platform {

std::vector<std::string> libmpvNames()
{
    std::vector<std::string> names{"libmpv-2.dll", "mpv-2.dll", "mpv-1.dll"};
    // The returned temporary lives until the loop ends, so moving strings out is valid.
    for (std::string &name : platformLibmpvNames()) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace telvora::platform
