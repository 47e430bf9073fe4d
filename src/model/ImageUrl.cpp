#include "model/ImageUrl.h"

#include "core/AppConfig.h"

#include <QUrl>

namespace telvora {

namespace {

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
// Read from the text itself: parsing every image address of a page with
// QUrl costs more than the rest of the page's models.
bool hasScheme(const QString &text)
{
    const auto isAlpha = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    if (text.isEmpty() || !isAlpha(text.front()))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(':'))
            return true;
        if (!isAlpha(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('+')
            && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return false;
}

QString originOf(const QString &baseUrl)
{
    const QUrl base(baseUrl);
    QString host = base.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    QString origin = base.scheme() + QStringLiteral("://") + host;
    if (base.port() != -1)
        origin += QLatin1Char(':') + QString::number(base.port());
    return origin;
}

// The origin of the configured backend, worked out again only when the
// configuration names another backend.
const QString &backendOrigin()
{
    static QString cachedBase;
    static QString cachedOrigin;
    const QString &base = AppConfig::current().backendBaseUrl;
    if (cachedOrigin.isEmpty() || base != cachedBase) {
        cachedBase = base;
        cachedOrigin = originOf(base);
    }
    return cachedOrigin;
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

QUrl displayImageUrl(const QString &address)
{
    const QUrl url(address.trimmed());
    // QUrl keeps schemes in lower case.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty())
        return {};
    return url;
}

} // namespace telvora
