/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "platform/window/BackdropEffectService.h"

namespace telvora::platform {

BackdropEffectService::~BackdropEffectService() = default;

} // namespace telvora::platform
