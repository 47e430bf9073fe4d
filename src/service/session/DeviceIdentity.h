#pragma once

#include "model/OrderedJson.h"

#include <QString>

namespace telvora {

// The stable identity of this installation, sent with every authentication
// request and kept in device.json.
struct DeviceIdentity {
    QString deviceId;
    QString deviceLabel;
    QString devicePlatform;

    // device_id, device_label, device_platform in this order: the file's
    // content and the device part of each authentication request.
    OrderedJson toAuthPayload() const;

    bool operator==(const DeviceIdentity &other) const = default;
};

} // namespace telvora
