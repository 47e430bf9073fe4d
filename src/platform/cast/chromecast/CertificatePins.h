#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace telvora::cast {

// The certificate each Chromecast receiver presented first, by device id, as
// a SHA-256 digest. Receivers present self-signed certificates nobody can
// vouch for; remembering the first one lets a later connection to the same
// device tell the receiver from another host that took its address. Kept in
// memory for the life of the program (receivers make new certificates from
// time to time, so a pin that outlived the program could lock a receiver out
// for good). UI thread only.
class CertificatePins
{
public:
    enum class Verdict { firstContact, same, changed };

    // More devices than this are not remembered (they stay first contacts).
    static constexpr int maxDevices = 1024;

    Verdict check(const QString &deviceId, const QByteArray &digest) const;
    // Keeps `digest` for `deviceId` unless one is known already.
    void remember(const QString &deviceId, const QByteArray &digest);

    // The pins every session shares by default.
    static std::shared_ptr<CertificatePins> forThisRun();

private:
    QHash<QString, QByteArray> m_digests;
};

} // namespace telvora::cast
