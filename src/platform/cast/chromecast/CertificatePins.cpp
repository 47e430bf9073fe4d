/*
 * Compares a device's certificate digest with the first one stored for it; checking never stores,
 * so the caller must remember a first contact itself.
 */
#include "platform/cast/chromecast/CertificatePins.h"

namespace telvora::cast {

CertificatePins::Verdict CertificatePins::check(const QString &deviceId, const QByteArray &digest) const
{
    const auto it = m_digests.constFind(deviceId);
    if (it == m_digests.cend())
        return Verdict::firstContact;
    return *it == digest ? Verdict::same : Verdict::changed;
}

void CertificatePins::remember(const QString &deviceId, const QByteArray &digest)
{
    // A known device keeps its first digest, so a different one goes on being reported as changed.
    if (deviceId.isEmpty() || digest.isEmpty() || m_digests.contains(deviceId)
        || m_digests.size() >= maxDevices)
        return;
    m_digests.insert(deviceId, digest);
}

std::shared_ptr<CertificatePins> CertificatePins::forThisRun()
{
    static const std::shared_ptr<CertificatePins> pins = std::make_shared<CertificatePins>();
    return pins;
}

} // namespace telvora::cast
