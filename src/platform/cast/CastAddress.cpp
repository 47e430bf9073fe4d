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

} // namespace telvora::cast
