#pragma once

#include "core/Http.h"
#include "core/Reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora::standin {

class Database;

// Who is calling, resolved from a valid access token.
struct Caller {
    qint64 accountId = 0;
    std::optional<qint64> profileId; // set for a profile-scoped token
    QString family;                  // the sign-in that issued the token
    QString deviceId;
};

// One gateway call (POST /telvora_2_0/api/<file> with {"endpoint": ...}) as a
// handler sees it. The typed readers throw RequestError (HTTP 400) with a
// clear message for a missing or mistyped key, so handlers read their
// parameters in one line each and never check types by hand. Valid only
// during the handler call.
class Request
{
public:
    Request(const HttpRequest &http, QString file, QString endpoint, QJsonObject params, Database &db);

    const QString &file() const { return m_file; }
    const QString &endpoint() const { return m_endpoint; }
    // The body without `endpoint`.
    const QJsonObject &params() const { return m_params; }
    const HttpRequest &http() const { return m_http; }
    Database &db() const { return m_db; }

    // The token of "Authorization: Bearer <token>"; empty when none is sent.
    QString bearerToken() const;

    // Present and not null.
    bool has(const QString &key) const;

    // Text: required (missing, null or not text: 400) or optional (absent or
    // null gives `fallback`; present but not text: 400).
    QString requireString(const QString &key) const;
    QString optionalString(const QString &key, const QString &fallback = {}) const;
    std::optional<QString> optionalStringOrNone(const QString &key) const;

    // Whole numbers: a JSON number without a fraction (3.0 counts; 3.5 and
    // "3" do not).
    qint64 requireInt(const QString &key) const;
    std::optional<qint64> optionalInt(const QString &key) const;

    double requireNumber(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;

    // A JSON boolean when present; `fallback` when absent or null.
    bool optionalBool(const QString &key, bool fallback = false) const;

    QJsonObject requireObject(const QString &key) const;
    QJsonArray requireArray(const QString &key) const;
    QJsonArray optionalArray(const QString &key) const; // absent or null: empty

    // The caller behind the bearer token. Missing, unknown or expired token:
    // RequestError 401.
    Caller requireCaller() const;
    // requireCaller() plus a token issued by a profile selection; a token
    // without a profile gives RequestError 400 "Selecione um perfil para
    // continuar.".
    Caller requireProfileCaller() const;

    // An address on this server for a path beginning with "/" (for example a
    // generated image); anything else is returned unchanged.
    QString absoluteUrl(const QString &pathOrUrl) const;

private:
    QJsonValue value(const QString &key) const;

    const HttpRequest &m_http;
    QString m_file;
    QString m_endpoint;
    QJsonObject m_params;
    Database &m_db;
};

} // namespace telvora::standin
