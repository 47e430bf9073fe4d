// The stored device identity: any content of device.json, read as every
// authentication request reads it. A valid file gives its identity as
// stored; anything else gives a new identity that is written over it. Either
// way the identity is complete and the next read gives the same one.

#include "FuzzSupport.h"

#include "service/session/DeviceIdentityService.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>

using namespace telvora;

namespace {

// Never destroyed: Qt objects must not outlive Qt's own statics at exit.
QCoreApplication *app = nullptr;
QTemporaryDir *dataRoot = nullptr;

QByteArray fileContent()
{
    QFile file(DeviceIdentityService::identityFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::quietLogs();
    app = new QCoreApplication(*argc, *argv);
    dataRoot = new QTemporaryDir();
    if (!dataRoot->isValid())
        std::abort();
    std::atexit([] { dataRoot->remove(); });
    qputenv("APPDATA", dataRoot->path().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content = fuzz::bytes(data, size);
    {
        QFile file(DeviceIdentityService::identityFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
    }

    const DeviceIdentityService service;
    const DeviceIdentity identity = service.getOrCreate();
    FUZZ_CHECK(identity.deviceId.size() >= 16, "a device id shorter than a stored one may be");
    FUZZ_CHECK(identity.deviceId == identity.deviceId.trimmed(), "an untrimmed device id");
    FUZZ_CHECK(!identity.deviceLabel.isEmpty() && !identity.devicePlatform.isEmpty(),
               "an identity without label or platform");

    const QByteArray after = fileContent();
    if (after == content) {
        // Kept: the file held this identity.
        const QJsonObject stored = QJsonDocument::fromJson(content).object();
        FUZZ_CHECK(stored.value(QStringLiteral("device_id")).toString().trimmed() == identity.deviceId,
                   "an identity other than the stored one");
    } else {
        const QJsonObject written = QJsonDocument::fromJson(after).object();
        FUZZ_CHECK(written.value(QStringLiteral("device_id")).toString() == identity.deviceId
                       && written.value(QStringLiteral("device_label")).toString() == identity.deviceLabel
                       && written.value(QStringLiteral("device_platform")).toString()
                           == identity.devicePlatform,
                   "the new identity is not what was written");
        FUZZ_CHECK(identity.deviceId.size() == 43, "a new device id of another length");
    }
    FUZZ_CHECK(service.getOrCreate() == identity, "the next read gives another identity");
    return 0;
}
