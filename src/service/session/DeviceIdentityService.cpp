#include "service/session/DeviceIdentityService.h"

#include "platform/DataFolders.h"
#include "service/session/SessionFileError.h"
#include "core/JsonBytes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcDevice, "telvora.session")

// Shorter stored ids are treated as missing; anything from this length up is
// kept as it is, whatever its alphabet.
constexpr qsizetype minimumStoredIdLength = 16;

// Far above three short texts; a bigger device.json counts as invalid.
constexpr qsizetype maxFileBytes = 64 * 1024;

// A value that is text or absent (absent: empty), trimmed; anything else
// makes the stored identity invalid.
std::optional<QString> textOrAbsent(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        return QString();
    if (!v.isString())
        return std::nullopt;
    return v.toString().trimmed();
}

// An identity written by an older version, or copied in, that others may
// read is tightened to the owner alone; it is kept either way.
void keepOwnerOnly(QFile &file)
{
#ifndef Q_OS_WIN
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!(file.permissions() & others))
        return;
    if (file.setPermissions(ownerOnly))
        qCWarning(lcDevice) << "device identity was open to other users; made owner-only";
    else
        qCWarning(lcDevice) << "device identity is open to other users and could not be made owner-only";
#else
    Q_UNUSED(file);
#endif
}

} // namespace

QString DeviceIdentityService::identityFile()
{
    const QString folder = platform::appDataFolder();
    platform::ensurePrivateFolder(folder); // a failure shows when the file is written
    return platform::joinPath(folder, QStringLiteral("device.json"));
}

QString DeviceIdentityService::generateDeviceId()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DeviceIdentityService::buildDeviceLabel(const QString &hostName)
{
    const QString host = hostName.trimmed();
    return host.isEmpty() ? platformName : platformName + QStringLiteral(" - ") + host;
}

std::optional<DeviceIdentity> DeviceIdentityService::readStored(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    keepOwnerOnly(file);
    const QByteArray content = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || content.size() > maxFileBytes)
        return std::nullopt;
    const JsonBytes doc = readJsonBytes(content);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.value.toObject();
    const auto id = textOrAbsent(o, QStringLiteral("device_id"));
    const auto label = textOrAbsent(o, QStringLiteral("device_label"));
    const auto devicePlatform = textOrAbsent(o, QStringLiteral("device_platform"));
    if (!id || !label || !devicePlatform || id->size() < minimumStoredIdLength)
        return std::nullopt;
    return DeviceIdentity{
        *id,
        label->isEmpty() ? buildDeviceLabel(QSysInfo::machineHostName()) : *label,
        devicePlatform->isEmpty() ? platformName : *devicePlatform,
    };
}

DeviceIdentity DeviceIdentityService::getOrCreate() const
{
    const QString path = identityFile();
    if (auto stored = readStored(path))
        return *stored; // returned as read; a rebuilt label is not written back

    const DeviceIdentity fresh{generateDeviceId(), buildDeviceLabel(QSysInfo::machineHostName()),
                               platformName};
    QSaveFile file(path);
    const QByteArray content = fresh.toAuthPayload().toJson();
    // Owner-only like the session: the id names this installation to the
    // backend, so no other user of the computer may read or replace it.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.flush() || !file.commit()) {
        qCWarning(lcDevice) << "device identity not written:" << file.errorString();
        throw SessionFileError(QStringLiteral("Nao foi possivel gravar a identidade do dispositivo: %1")
                                   .arg(file.errorString()));
    }
    return fresh;
}

} // namespace telvora
