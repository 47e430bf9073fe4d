#pragma once

#include "model/OrderedJson.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace telvora {

// Bounds on an answer's body once its head has come. A body that stops
// arriving for `idle` ends the call as a time-out; one larger than `maxBytes`
// (by its Content-Length, or counted as it streams in) is dropped at once and
// ends the call as a contract error. Tests shorten both. The whole call, body
// included, is bounded by the call's own time-out (ApiService::post).
struct AnswerBodyLimits {
    std::chrono::milliseconds idle{20000}; // longest stretch without any body data
    qint64 maxBytes = 16 * 1024 * 1024;
};

// Client of one backend service file. Immutable; keeps nothing between calls:
// every post() opens its own HTTP client and force-closes it at the end.
class ApiService
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{20000};

    explicit ApiService(QString url);
    // The service file under the configured backend, e.g. "auth_service_v1.php".
    static ApiService forFile(const QString &file);

    const QString &url() const { return m_url; }

    // Posts {"endpoint": endpoint, ...parameters} and returns the envelope's
    // `dados` object. Throws only ApiException kinds. `timeout` bounds the
    // connect, the wait for the answer to begin, and the whole call from the
    // request to the answer's last byte (past it: the time-out failure);
    // `bodyLimits` bound pauses in the body and its size. An empty
    // `bearerToken` sends no authorization.
    // Redirects are not followed and no cookie is kept. Safe to await from an
    // object that may be destroyed meanwhile: the call keeps copies of all it
    // needs, this service included.
    QCoro::Task<QJsonObject> post(QString endpoint, OrderedJson parameters = OrderedJson::object(),
                                  QString bearerToken = QString(),
                                  std::chrono::milliseconds timeout = defaultTimeout,
                                  AnswerBodyLimits bodyLimits = {}) const;

private:
    QString m_url;
};

} // namespace telvora
