#include "platform/media/MediaLibraryNames.h"

namespace telvora::platform {

std::vector<std::string> platformLibmpvNames()
{
    // The portable names are the Windows ones already.
    return {};
}

} // namespace telvora::platform
