/*
 * Sends one JSON POST to a backend service and turns what comes back into either a JSON object or
 * an exception prepared by ApiHandler. post() checks the address, builds headers and body with the
 * helpers above it, then suspends on a ReplyWatch that enforces the time and size limits. A
 * finished reply is sorted by its network error and HTTP status before ApiHandler judges its body.
 * A failure at any of these stages lands in one catch block, which names the stage that was
 * running, and the client is let go before the result or the failure leaves.
 */
#include "service/api/ApiService.h"

#include "core/AppConfig.h"
#include "service/api/ApiHandler.h"
#include "service/api/ReplyFailure.h"
#include "service/api/ReplyWatch.h"
#include "service/api/HardenedRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace telvora {

namespace {

// Null passes as well as an object; any other kind, such as an array, throws. post() calls this
// inside its try block, so the throw goes through ApiHandler::processCatch.
QByteArray requestBody(const QString &endpoint, const OrderedJson &parameters)
{
    if (!parameters.isObject() && !parameters.isNull())
        throw std::invalid_argument("the request parameters are not a JSON object");
    OrderedJson body = OrderedJson::object({{QStringLiteral("endpoint"), endpoint}});
    body.append(parameters);
    return body.toJson();
}

QNetworkRequest gatewayRequest(const QUrl &address, const QString &bearerToken)
{
    // A redirect is answered like any other unexpected status; following it
    // would also carry the token to another address.
    QNetworkRequest request = hardenedRequest(address, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setRawHeader("accept", "application/json");
    // An empty token leaves the header out altogether instead of sending a bare "Bearer ".
    if (!bearerToken.isEmpty())
        request.setRawHeader("authorization", "Bearer " + bearerToken.toUtf8());
    return request;
}

QString whereFailed(const char *step)
{
    // The step is read as Latin-1, so step texts must stay within that range.
    return QStringLiteral("in ApiService::post while ") + QLatin1String(step);
}

} // namespace

ApiService::ApiService(QString url)
    : m_url(std::move(url))
{
}

ApiService ApiService::forFile(const QString &file)
{
    // The address is fixed here: a later configuration change does not reach a service already
    // made.
    return ApiService(AppConfig::current().apiUrl(file));
}

QCoro::Task<QJsonObject> ApiService::post(QString endpoint, OrderedJson parameters, QString bearerToken,
                                          std::chrono::milliseconds timeout,
                                          AnswerBodyLimits bodyLimits) const
{
    // The service usually belongs to an object that may be gone when the
    // answer comes; after the first suspension only this frame's locals are used.
    const QString url = m_url;
    // 20000 ms stays 20000, a negative time-out becomes 0 and one beyond INT_MAX is cut to it. The
    // messages below use this value, so they name the limit really applied.
    const int limitMs = static_cast<int>(std::clamp<qint64>(timeout.count(), 0, INT_MAX));

    ExchangeClient client(new QNetworkAccessManager());
    // Moved on before each stage, because the catch block has only this variable to tell where the
    // call failed.
    const char *step = "parsing the address";
    std::exception_ptr failure;
    QJsonObject dados;
    try {
        const QUrl address(url, QUrl::StrictMode);
        if (!address.isValid())
            throw GatewayFormatError("invalid address: " + address.errorString().toStdString());
        const QString scheme = address.scheme().toLower();
        // A valid QUrl may still be relative or use another scheme: a file address parses well but
        // is refused here.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            throw std::invalid_argument("not an http(s) address with a host");

        step = "encoding the request";
        const QNetworkRequest request = gatewayRequest(address, bearerToken);
        const QByteArray body = requestBody(endpoint, parameters);

        step = "waiting for the answer";
        QNetworkReply *reply = client->post(request, body);
        // `timeout` bounds the connect, the wait for the head, and the whole
        // call from the request to the body's last byte.
        const std::chrono::milliseconds limit(limitMs);
        const ReplyLimits limits{.connect = limit,
                                 .head = limit,
                                 .bodyIdle = bodyLimits.idle,
                                 .whole = limit,
                                 .maxBytes = bodyLimits.maxBytes};
        // Parented to the client, so it needs no delete of its own and must not be used after
        // client.reset(). It is made before control returns to the event loop, so it misses no
        // signal of the reply.
        auto *watch = new ReplyWatch(reply, limits, client.get());
        const ReplyWatch::Outcome outcome = co_await watch->outcome();
        switch (outcome) {
        case ReplyWatch::Outcome::ConnectTimedOut:
            throw GatewaySocketError("connection not established within " + std::to_string(limitMs) + " ms");
        case ReplyWatch::Outcome::HeadTimedOut:
            throw GatewayTimeoutError("no answer within " + std::to_string(limitMs) + " ms");
        case ReplyWatch::Outcome::BodyStalled:
            throw GatewayTimeoutError("no answer data for " + std::to_string(bodyLimits.idle.count())
                                      + " ms");
        // The reply is already marked for deletion at this point, but it goes only on a later turn
        // of the event loop, so its attributes can still be read.
        case ReplyWatch::Outcome::DeadlinePassed:
            // The deadline runs from the request, a little before the head
            // limit starts: an answer that never began is told as such.
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                throw GatewayTimeoutError("no answer within " + std::to_string(limitMs) + " ms");
            throw GatewayTimeoutError("answer not complete within " + std::to_string(limitMs) + " ms");
        case ReplyWatch::Outcome::TooLarge:
            throw GatewayFormatError("answer larger than " + std::to_string(bodyLimits.maxBytes) + " bytes");
        case ReplyWatch::Outcome::Stopped: // only a reader stops a watch, and this call has none
            throw std::logic_error("the answer was stopped without a reader");
        case ReplyWatch::Outcome::Finished: break;
        }

        step = "reading the answer";
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Finished covers failed replies too. A 404 sets an error but has a status and a body, so
        // it goes on to validation; a connection lost after a 200 head also has a status, but its
        // error is not an HTTP one, so it throws here.
        if (reply->error() != QNetworkReply::NoError
            && !(status.isValid() && isHttpStatusError(reply->error())))
            throwReplyFailure(reply->error(), reply->errorString());
        if (!status.isValid())
            throw std::runtime_error("answer without an HTTP status");

        step = "validating the answer";
        dados = ApiHandler::validateRawGatewayResponse(watch->body(), endpoint, status.toInt());
    } catch (...) {
        // Kept instead of rethrown at once, so that success and failure both pass through the
        // release of the client below.
        failure = ApiHandler::processCatch(std::current_exception(), whereFailed(step), endpoint);
    }
    // The reply and the watch go with the client; neither pointer may be used from here on.
    client.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return dados;
}

} // namespace telvora
