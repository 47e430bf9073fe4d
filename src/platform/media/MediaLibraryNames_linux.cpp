#include "platform/media/MediaLibraryNames.h"

namespace telvora::platform {

std::vector<std::string> platformLibmpvNames()
{
    // Debian ships libmpv under its soname only (libmpv2 / the older libmpv1).
    return {"libmpv.so.2", "libmpv.so.1"};
}

} // namespace telvora::platform
