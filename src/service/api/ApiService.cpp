#include "service/api/ApiService.h"

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "service/api/ApiHandler.h"
#include "service/api/ReplyFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace telvora {

namespace {

constexpr qint64 readAheadBytes = 1024 * 1024;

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

// Follows one reply to its end under three limits, one per phase: the
// connect (until the request has been sent), the wait for the answer's head,
// and then the body, which may pause for at most `body.idle` at a time and
// may hold at most `body.maxBytes`. The body is taken in as it arrives, so an
// answer over the cap is dropped before more of it is read. Awaitable once.
// Lives under the call's client and ends with it; it resumes the call but
// never outlives what it watches.
class CallWatch final : public QObject
{
public:
    enum class Outcome { Finished, ConnectTimedOut, AnswerTimedOut, BodyStalled, TooLarge };

    CallWatch(QNetworkReply *reply, int limitMs, const AnswerBodyLimits &body, QObject *parent)
        : QObject(parent)
        , m_reply(reply)
        , m_timer(Clock::instance().createTimer(this))
        , m_idleMs(msCount(body.idle))
        , m_maxBytes(body.maxBytes)
    {
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this, [this] {
            switch (m_phase) {
            case Phase::Connecting: settle(Outcome::ConnectTimedOut); break;
            case Phase::Waiting: settle(Outcome::AnswerTimedOut); break;
            case Phase::Body: settle(Outcome::BodyStalled); break;
            }
        });
        connect(reply, &QNetworkReply::requestSent, this, [this, limitMs] {
            boundReadAhead();
            if (m_phase != Phase::Connecting)
                return;
            m_phase = Phase::Waiting;
            m_timer->start(limitMs);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (m_phase != Phase::Body
                && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                beginBody();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            if (takeIn() && m_phase == Phase::Body)
                m_timer->start(m_idleMs);
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (takeIn())
                settle(Outcome::Finished);
        });
        if (reply->isFinished()) {
            if (takeIn())
                m_outcome = Outcome::Finished;
        } else {
            m_timer->start(limitMs);
        }
    }

    // co_await watch->outcome(): how the reply ended, or which limit ended it.
    struct Awaiter {
        CallWatch *watch;
        bool await_ready() const noexcept { return watch->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { watch->m_waiting = waiting; }
        Outcome await_resume() const noexcept { return *watch->m_outcome; }
    };
    Awaiter outcome() { return Awaiter{this}; }

    // The body as read, once the outcome is Finished.
    const QByteArray &body() const { return m_body; }

private:
    enum class Phase { Connecting, Waiting, Body };

    static int msCount(std::chrono::milliseconds ms)
    {
        return static_cast<int>(std::clamp<qint64>(ms.count(), 0, INT_MAX));
    }

    // Without a bound Qt's network thread reads ahead as fast as the peer
    // sends and hands the data over in one piece when this thread gets to it:
    // a fast server could fill memory before the cap is ever checked. Qt
    // passes the bound on only once the request is under way.
    void boundReadAhead()
    {
        if (m_reply->readBufferSize() != readAheadBytes)
            m_reply->setReadBufferSize(readAheadBytes);
    }

    void beginBody()
    {
        boundReadAhead();
        m_phase = Phase::Body;
        // An announced length over the cap is refused before a byte of it is read.
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > m_maxBytes) {
            settle(Outcome::TooLarge);
            return;
        }
        if (announced.isValid() && announced.toLongLong() > 0)
            m_body.reserve(announced.toLongLong());
        m_timer->start(m_idleMs);
    }

    // Moves what the reply holds into the body. False once the body passed the
    // cap: the call has then been settled.
    bool takeIn()
    {
        if (m_outcome)
            return false;
        if (m_reply->bytesAvailable() > m_maxBytes - m_body.size()) {
            settle(Outcome::TooLarge);
            return false;
        }
        m_body += m_reply->readAll();
        return true;
    }

    void settle(Outcome outcome)
    {
        if (m_outcome)
            return;
        m_outcome = outcome;
        m_timer->stop();
        disconnect(m_reply, nullptr, this, nullptr);
        if (outcome != Outcome::Finished) {
            m_reply->abort();
            m_body.clear();
        }
        // Resuming runs the rest of the call; nothing of this object is used after it.
        if (auto waiting = std::exchange(m_waiting, {}))
            waiting.resume();
    }

    QNetworkReply *m_reply;
    ClockTimer *m_timer;
    const int m_idleMs;
    const qint64 m_maxBytes;
    Phase m_phase = Phase::Connecting;
    QByteArray m_body;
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
                                          std::chrono::milliseconds timeout,
                                          AnswerBodyLimits bodyLimits) const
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
        auto *watch = new CallWatch(reply, limitMs, bodyLimits, client.get());
        const CallWatch::Outcome outcome = co_await watch->outcome();
        switch (outcome) {
        case CallWatch::Outcome::ConnectTimedOut:
            throw GatewaySocketError("connection not established within " + std::to_string(limitMs) + " ms");
        case CallWatch::Outcome::AnswerTimedOut:
            throw GatewayTimeoutError("no answer within " + std::to_string(limitMs) + " ms");
        case CallWatch::Outcome::BodyStalled:
            throw GatewayTimeoutError("no answer data for " + std::to_string(bodyLimits.idle.count())
                                      + " ms");
        case CallWatch::Outcome::TooLarge:
            throw GatewayFormatError("answer larger than " + std::to_string(bodyLimits.maxBytes) + " bytes");
        case CallWatch::Outcome::Finished: break;
        }

        step = "reading the answer";
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->error() != QNetworkReply::NoError
            && !(status.isValid() && isHttpStatusError(reply->error())))
            throwReplyFailure(reply->error(), reply->errorString());
        if (!status.isValid())
            throw std::runtime_error("answer without an HTTP status");

        step = "validating the answer";
        dados = ApiHandler::validateRawGatewayResponse(watch->body(), endpoint, status.toInt());
    } catch (...) {
        failure = ApiHandler::processCatch(std::current_exception(), whereFailed(step), endpoint);
    }
    client.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return dados;
}

} // namespace telvora
