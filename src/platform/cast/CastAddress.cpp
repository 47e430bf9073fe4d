/*
 * Compares addresses as parsed values, not as text. The string overload parses its host and hands
 * over to the QHostAddress one; a URL host that is not an IP literal fails to parse, so no lookup
 * is started. An IPv4 address mapped into IPv6 is treated as plain IPv4 in the URL match and in
 * the device check.
 */
#include "platform/cast/CastAddress.h"

namespace telvora::cast {

bool isHttpUrlOnHost(const QUrl &url, const QHostAddress &host)
{
    if (host.isNull() || !url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return false;
    QHostAddress target;
    if (!target.setAddress(url.host()))
        return false;
    return target.isEqual(host, QHostAddress::ConvertV4MappedToIPv4);
}

bool isHttpUrlOnHost(const QUrl &url, const QString &host)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return isHttpUrlOnHost(url, address);
}

bool isUsableDeviceAddress(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // Unwrapped first, so that a mapped loopback or broadcast address is judged by the IPv4 rules
    // below.
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    if (plain.protocol() != QAbstractSocket::IPv4Protocol
        && plain.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    if (plain.isEqual(QHostAddress::AnyIPv4) || plain.isEqual(QHostAddress::AnyIPv6))
        return false;
    if (plain.isLoopback() || plain.isLinkLocal() || plain.isMulticast() || plain.isBroadcast())
        return false;
    // 0.0.0.0/8 is "this network": no host can be reached at it.
    if (isV4 && (v4 >> 24) == 0)
        return false;
    return true;
}

} // namespace telvora::cast
