// The Qt face of the system's data protection: TokenProtector over the Qt-free
// calls of TokenProtector_win.cpp. The system call answers at once, so the
// tasks complete without suspending.
#include "platform/TokenProtector.h"
#include "platform/TokenProtector_win.h"

#include <vector>

namespace telvora::platform {

namespace {
std::vector<unsigned char> toBytes(const QByteArray &data)
{
    return std::vector<unsigned char>(data.cbegin(), data.cend());
}

QByteArray fromBytes(const std::vector<unsigned char> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
} // namespace

QCoro::Task<QList<QByteArray>> TokenProtector::protect(QList<QByteArray> secrets)
{
    QList<QByteArray> out;
    for (const QByteArray &secret : secrets) {
        const auto blob = win::protectForCurrentUser(toBytes(secret));
        if (!blob)
            throw TokenProtectionError(Failure::Kind::keyUnavailable,
                                       "Nao foi possivel proteger os tokens da sessao.");
        out.append(fromBytes(*blob));
    }
    co_return out;
}

QCoro::Task<QList<QByteArray>> TokenProtector::unprotect(QList<QByteArray> blobs)
{
    QList<QByteArray> out;
    for (const QByteArray &blob : blobs) {
        const auto plain = win::unprotectForCurrentUser(toBytes(blob));
        if (!plain)
            throw TokenProtectionError(Failure::Kind::damagedSecret,
                                       "Nao foi possivel ler os tokens protegidos da sessao.");
        out.append(fromBytes(*plain));
    }
    co_return out;
}

// The system answers at once: nothing ever waits for a key here.
bool TokenProtector::isWaitingForKey()
{
    return false;
}

void TokenProtector::setKeyringEnabled(bool) { }

void TokenProtector::setKeyring(std::shared_ptr<TokenKeyring>) { }

} // namespace telvora::platform
