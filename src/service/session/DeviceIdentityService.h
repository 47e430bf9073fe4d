#pragma once

#include "service/session/DeviceIdentity.h"

#include <QString>

#include <optional>

namespace telvora {

// Owns device.json. Holds no state: every call reads the file afresh.
class DeviceIdentityService
{
public:
    // The platform name the server expects from this client.
    static inline const QString platformName = QStringLiteral("windows");

    // The stored identity, or a new one written over a missing or invalid
    // file (a file over 64 KiB is invalid). Reading never fails; a failure to
    // write a new identity throws SessionFileError.
    DeviceIdentity getOrCreate() const;

    // device.json in the data folder (the folder is created, owner-only, when
    // missing).
    static QString identityFile();

    // 32 secure random bytes, URL-safe Base64 without padding (43 characters).
    static QString generateDeviceId();
    // "windows - <host>" for a host name that is not blank, else "windows".
    static QString buildDeviceLabel(const QString &hostName);

private:
    static std::optional<DeviceIdentity> readStored(const QString &path);
};

} // namespace telvora
