/*
 * Builds a new JSON object from the identity's three texts, passing empty ones through as they
 * are.
 */
#include "service/session/DeviceIdentity.h"

namespace telvora {

OrderedJson DeviceIdentity::toAuthPayload() const
{
    return OrderedJson::object({
        {QStringLiteral("device_id"), deviceId},
        {QStringLiteral("device_label"), deviceLabel},
        {QStringLiteral("device_platform"), devicePlatform},
    });
}

} // namespace telvora
