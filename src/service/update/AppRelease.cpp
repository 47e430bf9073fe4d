/*
 * Turns the build's UTF-8 settings into the AppRelease value that update checks and installer
 * downloads take by default.
 */
#include "service/update/AppRelease.h"

#include "core/BuildSettings.h"

namespace telvora {

AppRelease AppRelease::builtIn()
{
    return AppRelease{QString::fromUtf8(build_settings::appId), QString::fromUtf8(build_settings::appVersion),
                      QString::fromUtf8(build_settings::updateChannel),
                      QString::fromUtf8(build_settings::updateSigner)};
}

} // namespace telvora
