/*
 * Gives handlers checked access to the parameters and the caller of one gateway call. The typed
 * readers fetch a key through value() and treat an absent key and a JSON null alike: the required
 * ones throw, the optional ones fall back, and both throw on a wrong type. The caller methods
 * build on each other: bearerToken() cuts the token from the header, requireCaller() resolves it
 * through TokenStore, and requireProfileCaller() adds the profile check. Router::dispatch()
 * catches the RequestError and turns it into the reply.
 */
#include "core/Request.h"

#include "core/Database.h"
#include "core/TokenStore.h"

#include <cmath>

namespace telvora::standin {

namespace {
// Like mistyped(), never returns, so a reader that gets past its checks holds a present value of
// the right type.
[[noreturn]] void missing(const QString &key)
{
    throw RequestError(400, QStringLiteral("Parametro obrigatorio ausente: %1.").arg(key));
}

[[noreturn]] void mistyped(const QString &key, const char *expected)
{
    throw RequestError(
        400, QStringLiteral("Parametro invalido: %1 deve ser %2.").arg(key, QString::fromLatin1(expected)));
}

bool isWhole(double v)
{
    // Beyond 2^53 a double no longer holds every integer; such ids are not ours.
    return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) <= 9007199254740992.0;
}
} // namespace

// `http` and `db` are kept as references and must outlive this object; the strings and parameters
// are moved in.
Request::Request(const HttpRequest &http, QString file, QString endpoint, QJsonObject params, Database &db)
    : m_http(http)
    , m_file(std::move(file))
    , m_endpoint(std::move(endpoint))
    , m_params(std::move(params))
    , m_db(db)
{
}

QString Request::bearerToken() const
{
    const QByteArray value = m_http.header("authorization").trimmed();
    static const QByteArray scheme = "bearer ";
    // A bare "Bearer " is trimmed to 6 characters, fewer than the scheme's 7, and yields no token.
    // Only a copy of the prefix is lowercased, so "BEARER aBc" matches and still gives "aBc".
    if (value.size() <= scheme.size() || !value.left(scheme.size()).toLower().startsWith(scheme))
        return {};
    return QString::fromLatin1(value.mid(scheme.size()).trimmed());
}

QJsonValue Request::value(const QString &key) const
{
    return m_params.value(key);
}

bool Request::has(const QString &key) const
{
    const QJsonValue v = value(key);
    return !v.isUndefined() && !v.isNull();
}

// Required means present, not filled: an empty string passes, as do an empty object and an empty
// list in their readers.
QString Request::requireString(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        missing(key);
    if (!v.isString())
        mistyped(key, "texto");
    return v.toString();
}

QString Request::optionalString(const QString &key, const QString &fallback) const
{
    return optionalStringOrNone(key).value_or(fallback);
}

std::optional<QString> Request::optionalStringOrNone(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        mistyped(key, "texto");
    return v.toString();
}

qint64 Request::requireInt(const QString &key) const
{
    const auto v = optionalInt(key);
    if (!v)
        missing(key);
    return *v;
}

std::optional<qint64> Request::optionalInt(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // The range check must precede the cast below, since converting a double that does not fit
    // qint64 is undefined in C++. 3.0 passes and becomes 3; 3.5 differs from its truncation and
    // gives a 400.
    if (!v.isDouble() || !isWhole(v.toDouble()))
        mistyped(key, "um numero inteiro");
    return qint64(v.toDouble());
}

double Request::requireNumber(const QString &key) const
{
    const auto v = optionalNumber(key);
    if (!v)
        missing(key);
    return *v;
}

std::optional<double> Request::optionalNumber(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        mistyped(key, "um numero");
    return v.toDouble();
}

bool Request::optionalBool(const QString &key, bool fallback) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        mistyped(key, "verdadeiro ou falso");
    return v.toBool();
}

QJsonObject Request::requireObject(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        missing(key);
    if (!v.isObject())
        mistyped(key, "um objeto");
    return v.toObject();
}

QJsonArray Request::requireArray(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        missing(key);
    if (!v.isArray())
        mistyped(key, "uma lista");
    return v.toArray();
}

// A caller cannot tell an absent list from an empty one. The element types are left for the
// handler to check.
QJsonArray Request::optionalArray(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        mistyped(key, "uma lista");
    return v.toArray();
}

Caller Request::requireCaller() const
{
    const QString token = bearerToken();
    if (token.isEmpty())
        throw RequestError(401, QStringLiteral("Token de acesso ausente."));
    const auto caller = TokenStore(m_db).resolveAccess(token);
    if (!caller)
        throw RequestError(401, QStringLiteral("Token de acesso invalido ou expirado."));
    return *caller;
}

Caller Request::requireProfileCaller() const
{
    // The token is resolved first, so a bad one gives 401 before the missing profile can give 400.
    Caller caller = requireCaller();
    if (!caller.profileId)
        throw RequestError(400, QStringLiteral("Selecione um perfil para continuar."));
    return caller;
}

QString Request::absoluteUrl(const QString &pathOrUrl) const
{
    // An empty string has no leading slash, so it stays empty instead of turning into the bare
    // origin.
    if (!pathOrUrl.startsWith(QLatin1Char('/')))
        return pathOrUrl;
    return m_http.origin() + pathOrUrl;
}

} // namespace telvora::standin
