#include "model/ImageUrl.h"

#include "app/AppConfig.h"

#include <QUrl>

namespace telvora {

namespace {

bool hasScheme(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

QString backendOrigin()
{
    const QUrl base(AppConfig::current().backendBaseUrl);
    QString host = base.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    QString origin = base.scheme() + QStringLiteral("://") + host;
    if (base.port() != -1)
        origin += QLatin1Char(':') + QString::number(base.port());
    return origin;
}

} // namespace

std::optional<QString> absoluteUrl(const std::optional<QString> &address)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    if (hasScheme(*address))
        return *address;
    return backendOrigin() + *address;
}

} // namespace telvora
