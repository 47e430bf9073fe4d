#include "service/api/ApiService.h"

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "service/api/ApiHandler.h"
#include "service/api/ReplyFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoroNetworkReply>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace telvora {

namespace {

// Ends a call's HTTP client: open replies are aborted at once (dropping their
// connection) and the manager, with its connection cache, goes on the next
// turn of the event loop. Deferred because the call usually ends inside a
// signal of one of the manager's own replies.
struct ForcedClose {
    void operator()(QNetworkAccessManager *client) const
    {
        const auto replies = client->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
        client->deleteLater();
    }
};
using CallClient = std::unique_ptr<QNetworkAccessManager, ForcedClose>;

// Follows one reply until its answer begins, with two separate limits: the
// connect (until the request has been sent) and then the wait for the
// answer's head. Awaitable once. Lives under the call's client and ends with
// it; it resumes the call but never outlives what it watches.
class AnswerWatch final : public QObject
{
public:
    enum class Outcome { Answered, Finished, ConnectTimedOut, AnswerTimedOut };

    AnswerWatch(QNetworkReply *reply, int limitMs, QObject *parent)
        : QObject(parent)
        , m_reply(reply)
        , m_timer(Clock::instance().createTimer(this))
    {
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this,
                [this] { settle(m_requestSent ? Outcome::AnswerTimedOut : Outcome::ConnectTimedOut); });
        connect(reply, &QNetworkReply::requestSent, this, [this, limitMs] {
            if (m_requestSent)
                return;
            m_requestSent = true;
            m_timer->start(limitMs);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                settle(Outcome::Answered);
        });
        connect(reply, &QNetworkReply::finished, this, [this] { settle(Outcome::Finished); });
        if (reply->isFinished())
            m_outcome = Outcome::Finished;
        else
            m_timer->start(limitMs);
    }

    // co_await watch->outcome(): the first thing that happened to the reply.
    struct Awaiter {
        AnswerWatch *watch;
        bool await_ready() const noexcept { return watch->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { watch->m_waiting = waiting; }
        Outcome await_resume() const noexcept { return *watch->m_outcome; }
    };
    Awaiter outcome() { return Awaiter{this}; }

private:
    void settle(Outcome outcome)
    {
        if (m_outcome)
            return;
        m_outcome = outcome;
        m_timer->stop();
        disconnect(m_reply, nullptr, this, nullptr);
        // Resuming runs the rest of the call; nothing of this object is used after it.
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    QNetworkReply *m_reply;
    ClockTimer *m_timer;
    bool m_requestSent = false;
    std::optional<Outcome> m_outcome;
    std::coroutine_handle<> m_waiting;
};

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
    QNetworkRequest request(address);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setRawHeader("accept", "application/json");
    if (!bearerToken.isEmpty())
        request.setRawHeader("authorization", "Bearer " + bearerToken.toUtf8());
    // A redirect is answered like any other unexpected status; following it
    // would also carry the token to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QString whereFailed(const char *step)
{
    return QStringLiteral("in ApiService::post while ") + QLatin1String(step);
}

} // namespace

ApiService::ApiService(QString url)
    : m_url(std::move(url))
{
}

ApiService ApiService::forFile(const QString &file)
{
    return ApiService(AppConfig::current().apiUrl(file));
}

QCoro::Task<QJsonObject> ApiService::post(QString endpoint, OrderedJson parameters, QString bearerToken,
                                          std::chrono::milliseconds timeout) const
{
    // The service usually belongs to an object that may be gone when the
    // answer comes; after the first suspension only this frame's locals are used.
    const QString url = m_url;
    const int limitMs = static_cast<int>(std::clamp<qint64>(timeout.count(), 0, INT_MAX));

    CallClient client(new QNetworkAccessManager());
    const char *step = "parsing the address";
    std::exception_ptr failure;
    QJsonObject dados;
    try {
        const QUrl address(url, QUrl::StrictMode);
        if (!address.isValid())
            throw GatewayFormatError("invalid address: " + address.errorString().toStdString());
        const QString scheme = address.scheme().toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            throw std::invalid_argument("not an http(s) address with a host");

        step = "encoding the request";
        const QNetworkRequest request = gatewayRequest(address, bearerToken);
        const QByteArray body = requestBody(endpoint, parameters);

        step = "waiting for the answer";
        QNetworkReply *reply = client->post(request, body);
        auto *watch = new AnswerWatch(reply, limitMs, client.get());
        const AnswerWatch::Outcome outcome = co_await watch->outcome();
        switch (outcome) {
        case AnswerWatch::Outcome::ConnectTimedOut:
            throw GatewaySocketError("connection not established within " + std::to_string(limitMs) + " ms");
        case AnswerWatch::Outcome::AnswerTimedOut:
            throw GatewayTimeoutError("no answer within " + std::to_string(limitMs) + " ms");
        case AnswerWatch::Outcome::Answered:
        case AnswerWatch::Outcome::Finished: break;
        }

        step = "reading the answer";
        co_await reply; // the whole body, without a time limit
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->error() != QNetworkReply::NoError
            && !(status.isValid() && isHttpStatusError(reply->error())))
            throwReplyFailure(reply->error(), reply->errorString());
        if (!status.isValid())
            throw std::runtime_error("answer without an HTTP status");

        step = "validating the answer";
        dados = ApiHandler::validateRawGatewayResponse(reply->readAll(), endpoint, status.toInt());
    } catch (...) {
        failure = ApiHandler::processCatch(std::current_exception(), whereFailed(step), endpoint);
    }
    client.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return dados;
}

} // namespace telvora
