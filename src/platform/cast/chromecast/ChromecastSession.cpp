/*
 * Drives one receiver over a TLS socket with framed JSON messages, using coroutines for the calls
 * that need an answer. connectToDevice() must finish before load(), and media must be loaded
 * before the playback commands. A request goes out through send() and leaves a ReplyWaiter in
 * m_pending under its id; its coroutine resumes when onReadyRead(), handleFrame() and
 * handleMessage() bring the matching reply, or when time runs out or the connection closes. lose()
 * and closeConnection() tear everything down and raise m_generation, by which a resumed coroutine
 * sees that its connection is gone.
 */
#include "platform/cast/chromecast/ChromecastSession.h"

#include "core/Clock.h"
#include "platform/cast/chromecast/ChromecastLog.h"
#include "platform/cast/chromecast/ChromecastStatus.h"
#include "core/JsonBytes.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <coroutine>
#include <memory>

namespace telvora::cast {

namespace detail {

// One awaited event (a reply, the end of the TLS handshake). Whoever settles
// it records the outcome; the awaiting coroutine is resumed from the event
// loop, never from inside the code that settled it. A waiter is a child of
// the session: destroying the session settles it as closed, so no await is
// left hanging. (Awaiting QObject::destroyed through qCoro would not do:
// its queued connection dies with the object.)
class ReplyWaiter : public QObject
{
public:
    enum class Kind { pending, done, timedOut, closed };
    // Held by shared_ptr from both the waiter and the coroutine, because the waiter may be deleted
    // before the queued resume runs and the result must still be readable then.
    struct Outcome {
        Kind kind = Kind::pending;
        QJsonObject reply;
        QString error;
        std::coroutine_handle<> awaiting;

        void wake()
        {
            if (!awaiting)
                return;
            // Emptying the handle first makes a second wake() harmless, as a coroutine must not be
            // resumed twice for one suspension. The call is queued on the application object
            // rather than on the waiter, whose pending calls would be dropped with it.
            const std::coroutine_handle<> handle = std::exchange(awaiting, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };

    struct Awaiter {
        std::shared_ptr<Outcome> outcome;
        // An event settled before the co_await is taken at once without suspending; otherwise
        // nothing would be left to wake the coroutine.
        bool await_ready() const noexcept { return outcome->kind != Kind::pending; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->awaiting = handle; }
        void await_resume() const noexcept { }
    };

    using QObject::QObject;
    ~ReplyWaiter() override
    {
        if (outcome->kind == Kind::pending) {
            outcome->kind = Kind::closed;
            outcome->wake();
        }
    }

    void settle(Kind kind, QJsonObject reply = {}, QString error = {})
    {
        // The first outcome wins: a reply that arrives after the timeout, or a socket error after
        // the handshake, changes nothing.
        if (outcome->kind != Kind::pending)
            return;
        outcome->kind = kind;
        outcome->reply = std::move(reply);
        outcome->error = std::move(error);
        outcome->wake();
        deleteLater();
    }

    // Settles as timed out after `msec` unless settled before.
    void expireAfter(int msec)
    {
        ClockTimer *timer = Clock::instance().createTimer(this);
        timer->setSingleShot(true);
        connect(timer, &ClockTimer::timeout, this, [this] { settle(Kind::timedOut); });
        timer->start(msec);
    }

    Awaiter wait() const { return Awaiter{outcome}; }

    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

} // namespace detail

namespace {

using cast_status::Application;
using cast_status::AppLookup;
using cast_status::messageType;
using cast_status::refusalDetail;
using detail::ReplyWaiter;

const QString nsConnection = QStringLiteral("urn:x-cast:com.google.cast.tp.connection");
const QString nsHeartbeat = QStringLiteral("urn:x-cast:com.google.cast.tp.heartbeat");
const QString nsReceiver = QStringLiteral("urn:x-cast:com.google.cast.receiver");
const QString nsMedia = QStringLiteral("urn:x-cast:com.google.cast.media");
// receiver-0 addresses the device itself; messages for the running application go to the transport
// id it reports instead.
const QString senderId = QStringLiteral("sender-0");
const QString receiverId = QStringLiteral("receiver-0");

// Socket reads per pass; the frame reader holds at most one partial frame more.
constexpr qint64 readChunk = 64 * 1024;

QString textNotConnected()
{
    return QStringLiteral("Sessao de cast nao conectada");
}
QString textSessionEnded()
{
    return QStringLiteral("Sessao de cast encerrada");
}
QString textConnectionLost()
{
    return QStringLiteral("Conexao com o receptor perdida");
}

// Lists the errors that come from an unknown issuer or from a name that does not match, as when
// connecting by IP address. Everything else, such as an expired certificate, ends the connection.
// The certificate itself is then judged by certificateRefusal().
bool allowedSslError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::HostNameMismatch: return true;
    default: return false;
    }
}

// The Default Media Receiver in a RECEIVER_STATUS payload, when it runs.
AppLookup findApplication(const QJsonObject &payload)
{
    return cast_status::findApplication(payload, ChromecastSession::defaultMediaReceiverAppId());
}

} // namespace

QString ChromecastSession::defaultMediaReceiverAppId()
{
    return QStringLiteral("CC1AD845");
}

QString ChromecastSession::contentType(MediaType type)
{
    switch (type) {
    case MediaType::hls: return QStringLiteral("application/x-mpegURL");
    case MediaType::mkv: return QStringLiteral("video/x-matroska");
    case MediaType::mpegTs: return QStringLiteral("video/mp2t");
    case MediaType::mp4: return QStringLiteral("video/mp4");
    }
    return QStringLiteral("video/mp4");
}

ChromecastSession::ChromecastSession(CastDevice device, QObject *parent)
    : CastSession(parent)
    , m_device(std::move(device))
{
}

ChromecastSession::~ChromecastSession()
{
    // Waiters are children and settle as the QObject part goes; nothing here
    // may resume a coroutine while this object is half destroyed.
    if (m_socket) {
        // Disconnected first because abort() emits signals at once, and their handlers would call
        // lose() on an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Estimates the position between statuses by adding the time since the last one multiplied by the
// playback rate. From 10000 ms at rate 1.0, 2500 ms later this gives 12500. Outside the playing
// state the stored value stands still. While playing, the result is capped at a known duration; it
// is never negative.
std::chrono::milliseconds ChromecastSession::position() const
{
    qint64 ms = m_positionMs;
    if (m_state == SessionState::playing) {
        const qint64 elapsed = Clock::instance().elapsedMs() - m_positionAtMs;
        if (elapsed > 0)
            ms += static_cast<qint64>(static_cast<double>(elapsed) * m_playbackRate);
        if (m_durationMs > 0)
            ms = std::min(ms, m_durationMs);
    }
    return std::chrono::milliseconds(std::max<qint64>(0, ms));
}

std::chrono::milliseconds ChromecastSession::duration() const
{
    return std::chrono::milliseconds(m_durationMs);
}

// Stores the state before emitting, so a listener reads the new value. Listeners run inside the
// call and may disconnect or even delete the session, so code after it must not assume an
// unchanged session.
void ChromecastSession::setState(SessionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// True means only that the whole frame was queued in the socket, not that the receiver got it.
// Fails without an encrypted connection, when the message cannot be framed, or on a short write;
// nothing is retried.
bool ChromecastSession::send(const QString &nameSpace, const QString &destination, const QJsonObject &payload)
{
    if (!m_socket || !m_socket->isEncrypted())
        return false;
    channel::CastMessage message;
    message.sourceId = senderId.toStdString();
    message.destinationId = destination.toStdString();
    message.nameSpace = nameSpace.toStdString();
    message.payloadType = channel::PayloadType::string;
    message.payloadUtf8 = QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString();
    const std::string bytes = channel::frame(message);
    if (bytes.empty())
        return false;
    return m_socket->write(bytes.data(), static_cast<qint64>(bytes.size()))
        == static_cast<qint64>(bytes.size());
}

int ChromecastSession::nextRequestId()
{
    const int id = m_nextRequestId;
    // Wraps to 1 after 0x3fffffff. Zero is left out because m_loadRequestId uses it for no load in
    // progress and handleMessage() takes only positive ids as replies.
    m_nextRequestId = m_nextRequestId >= 0x3fffffff ? 1 : m_nextRequestId + 1;
    return id;
}

// Sends first and registers the waiter afterwards, so a failed send leaves nothing in m_pending.
// No reply can be in yet, as the request has only just been queued. The destination is stored
// because only that source may answer the id. Throws CastError when the message was not sent.
int ChromecastSession::sendRequest(const QString &nameSpace, const QString &destination, QJsonObject payload,
                                   int timeoutMs)
{
    const int id = nextRequestId();
    payload.insert(QStringLiteral("requestId"), id);
    if (!send(nameSpace, destination, payload)) {
        throw CastError(m_socket && m_socket->isEncrypted()
                            ? QStringLiteral("Pedido grande demais para o receptor")
                            : textNotConnected());
    }
    auto *waiter = new ReplyWaiter(this);
    waiter->expireAfter(timeoutMs);
    m_pending.insert(id, Pending{waiter, destination});
    return id;
}

// Suspends until the waiter for this id is settled and turns the outcome into a reply or a
// CastError. An id whose waiter is already gone counts as a lost connection.
QCoro::Task<QJsonObject> ChromecastSession::awaitReply(int requestId)
{
    QPointer<ChromecastSession> guard(this);
    const quint64 generation = m_generation;
    QPointer<ReplyWaiter> waiter = m_pending.value(requestId).waiter;
    if (!waiter)
        throw CastError(textConnectionLost());
    const auto outcome = waiter->outcome;
    co_await waiter->wait();
    // The session may have been deleted while waiting; no member may be touched before this check.
    if (!guard)
        throw CastError(textSessionEnded());
    // Still needed after a timeout, where no reply has taken the entry out; once it is removed, a
    // late answer is no longer treated as a reply.
    m_pending.remove(requestId);
    switch (outcome->kind) {
    case ReplyWaiter::Kind::done:
        // A reply settled just before the connection closed belongs to the old connection and is
        // dropped.
        if (generation == m_generation)
            co_return outcome->reply;
        break;
    case ReplyWaiter::Kind::timedOut: throw CastError(QStringLiteral("O receptor nao respondeu a tempo"));
    case ReplyWaiter::Kind::closed:
        throw CastError(outcome->error.isEmpty() ? textConnectionLost() : outcome->error);
    case ReplyWaiter::Kind::pending: break;
    }
    throw CastError(textConnectionLost());
}

QCoro::Task<QJsonObject> ChromecastSession::request(QString nameSpace, QString destination,
                                                    QJsonObject payload, int timeoutMs)
{
    const int id = sendRequest(nameSpace, destination, std::move(payload), timeoutMs);
    QJsonObject reply = co_await awaitReply(id);
    co_return reply;
}

// Runs the whole sequence: TLS handshake, certificate check, heartbeat, joining or launching the
// application, and the virtual connection to it. After a suspension the session may be gone or its
// connection replaced, which the guard and the generation show.
QCoro::Task<void> ChromecastSession::connectToDevice()
{
    if (m_state != SessionState::disconnected || m_socket)
        throw CastError(QStringLiteral("Sessao de cast ja iniciada"));
    const QHostAddress address(m_device.address);
    if (address.isNull())
        throw CastError(QStringLiteral("Endereco do receptor invalido"));
    const quint16 port = m_device.port != 0 ? m_device.port : quint16(8009);

    QPointer<ChromecastSession> guard(this);
    // A new number for this attempt; closeConnection() raises it again, so a mismatch later means
    // that this attempt was ended.
    const quint64 generation = ++m_generation;
    setState(SessionState::connecting);
    if (!guard)
        throw CastError(textSessionEnded());
    if (generation != m_generation || m_state != SessionState::connecting)
        throw CastError(textConnectionLost());

    auto *socket = new QSslSocket(this);
    m_socket = socket;
    m_reader = channel::FrameReader();
    m_sslFailure.clear();
    QSslConfiguration config = socket->sslConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // With VerifyPeer, certificate problems are reported through sslErrors, where onSslErrors()
    // decides; what it does not ignore fails the handshake.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    socket->setReadBufferSize(4 * readChunk);

    auto *handshake = new ReplyWaiter(this);
    handshake->expireAfter(m_timing.connectTimeoutMs);
    m_handshake = handshake;
    const auto handshakeOutcome = handshake->outcome;
    connect(socket, &QSslSocket::sslErrors, this, &ChromecastSession::onSslErrors);
    // The waiter is the context object of these connections, so they vanish with it and later
    // socket errors cannot reach a deleted waiter.
    connect(socket, &QSslSocket::encrypted, handshake,
            [handshake] { handshake->settle(ReplyWaiter::Kind::done); });
    connect(socket, &QAbstractSocket::errorOccurred, handshake,
            [handshake, socket] { handshake->settle(ReplyWaiter::Kind::closed, {}, socket->errorString()); });
    socket->connectToHostEncrypted(address.toString(), port);
    co_await handshake->wait();
    if (!guard)
        throw CastError(textSessionEnded());
    if (generation != m_generation)
        throw CastError(textConnectionLost());

    QString failure;
    if (handshakeOutcome->kind == ReplyWaiter::Kind::timedOut) {
        failure = QStringLiteral("Tempo esgotado ao conectar ao receptor");
    } else if (handshakeOutcome->kind != ReplyWaiter::Kind::done || !socket->isEncrypted()) {
        const QString why = !m_sslFailure.isEmpty() ? m_sslFailure : handshakeOutcome->error;
        failure = QStringLiteral("Nao foi possivel conectar ao receptor: %1").arg(why);
    } else if (const QString refusal = certificateRefusal(socket->peerCertificate()); !refusal.isEmpty()) {
        // A certificate that raised no error at all still has to be this
        // device's; nothing has been sent on the connection yet.
        failure = QStringLiteral("Nao foi possivel conectar ao receptor: %1").arg(refusal);
    }
    if (!failure.isEmpty()) {
        qCInfo(lcChromecast) << "connect failed:" << failure;
        closeConnection(failure, false);
        setState(SessionState::disconnected);
        throw CastError(failure);
    }

    if (m_pins)
        m_pins->remember(m_device.id, socket->peerCertificate().digest(QCryptographicHash::Sha256));

    connect(socket, &QIODevice::readyRead, this, &ChromecastSession::onReadyRead);
    // An error is often followed by a disconnect; after the first of the two m_socket is null, so
    // the loss is handled once.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            lose(textConnectionLost());
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket)
            lose(textConnectionLost());
    });
    // Started before the first request, so a receiver that goes silent during a long launch is
    // noticed.
    startHeartbeat();

    try {
        send(nsConnection, receiverId, QJsonObject{{QStringLiteral("type"), QStringLiteral("CONNECT")}});
        // A Default Media Receiver that already runs is joined rather than
        // restarted. (Payloads are built before the co_await expressions:
        // g++ 12 miscompiles braced temporaries inside them.)
        const QJsonObject getStatus{{QStringLiteral("type"), QStringLiteral("GET_STATUS")}};
        const QJsonObject status = co_await request(nsReceiver, receiverId, getStatus,
                                                    m_timing.requestTimeoutMs);
        if (!guard)
            throw CastError(textSessionEnded());
        std::optional<Application> app = findApplication(status).app;
        if (!app) {
            const QJsonObject launch{{QStringLiteral("type"), QStringLiteral("LAUNCH")},
                                     {QStringLiteral("appId"), defaultMediaReceiverAppId()}};
            const QJsonObject reply = co_await request(nsReceiver, receiverId, launch,
                                                       m_timing.launchTimeoutMs);
            if (!guard)
                throw CastError(textSessionEnded());
            app = findApplication(reply).app;
            if (!app) {
                const QString type = messageType(reply);
                throw CastError(
                    type == QLatin1String("RECEIVER_STATUS")
                        ? QStringLiteral("O receptor nao abriu o reprodutor")
                        : QStringLiteral("O receptor nao abriu o reprodutor: %1").arg(refusalDetail(reply)));
            }
        }
        if (generation != m_generation)
            throw CastError(textConnectionLost());
        m_transportId = app->transportId;
        m_appSessionId = app->sessionId;
        // The application has its own virtual connection, apart from the one to receiver-0, and
        // takes messages only after this CONNECT.
        send(nsConnection, m_transportId, QJsonObject{{QStringLiteral("type"), QStringLiteral("CONNECT")}});
    } catch (const CastError &error) {
        // When the generation has moved on, the connection was already closed elsewhere and may
        // even have been replaced, so only the exception is passed on.
        if (guard && generation == m_generation) {
            closeConnection(error.message(), true);
            setState(SessionState::disconnected);
        }
        throw;
    }
    qCInfo(lcChromecast) << "connected to receiver application";
    setState(SessionState::connected);
}

// Must be called directly by the signal: Qt looks for ignoreSslErrors() as soon as the slots
// return, and returning without it ends the handshake.
void ChromecastSession::onSslErrors(const QList<QSslError> &errors)
{
    QSslSocket *socket = m_socket;
    if (!socket || sender() != socket)
        return;
    // Only what a self-signed certificate cannot pass is overlooked; an
    // expired or malformed one fails as it is.
    for (const QSslError &error : errors) {
        if (!allowedSslError(error.error())) {
            m_sslFailure = error.errorString();
            return;
        }
    }
    const QString refusal = certificateRefusal(socket->peerCertificate());
    if (!refusal.isEmpty()) {
        m_sslFailure = refusal;
        return;
    }
    socket->ignoreSslErrors(errors);
}

// Returns the reason to refuse a certificate, or an empty string to accept it. Refused are a
// missing certificate and a digest that the pins report as changed for this device id; without
// m_pins the comparison is skipped. onSslErrors() asks during the handshake and connectToDevice()
// again after it.
QString ChromecastSession::certificateRefusal(const QSslCertificate &certificate) const
{
    if (certificate.isNull())
        return QStringLiteral("receptor sem certificado");
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    if (m_pins && m_pins->check(m_device.id, digest) == CertificatePins::Verdict::changed) {
        qCWarning(lcChromecast) << "receiver presented another certificate than the one first seen for"
                                << "this device; connection refused";
        return QStringLiteral("certificado do receptor diferente do conhecido");
    }
    return {};
}

// Runs two timers: one sends PING at each interval, the other ends the session when nothing has
// been received for several intervals. handleFrame() restarts the second. With an interval of 5000
// ms and three missed heartbeats allowed, the limit would be 15000 ms; std::max keeps it at one
// interval at least.
void ChromecastSession::startHeartbeat()
{
    m_heartbeatTimer = Clock::instance().createTimer(this);
    connect(m_heartbeatTimer, &ClockTimer::timeout, this, [this] {
        send(nsHeartbeat, receiverId, {{QStringLiteral("type"), QStringLiteral("PING")}});
    });
    m_heartbeatTimer->start(m_timing.heartbeatIntervalMs);

    m_livenessTimer = Clock::instance().createTimer(this);
    m_livenessTimer->setSingleShot(true);
    connect(m_livenessTimer, &ClockTimer::timeout, this, [this] {
        qCInfo(lcChromecast) << "receiver stopped answering heartbeats";
        lose(QStringLiteral("O receptor parou de responder"));
    });
    m_livenessTimer->start(m_timing.heartbeatIntervalMs * std::max(1, m_timing.missedHeartbeats));
}

void ChromecastSession::onReadyRead()
{
    QPointer<ChromecastSession> guard(this);
    const quint64 generation = m_generation;
    QPointer<QSslSocket> socket = m_socket;
    // Handling a message may close the connection, start another or delete the session, so each is
    // checked before the next read.
    while (guard && socket && socket == m_socket && generation == m_generation
           && socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(readChunk);
        if (chunk.isEmpty())
            break;
        m_reader.append(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        std::string body;
        for (;;) {
            const auto status = m_reader.next(body);
            if (status == channel::FrameReader::Status::needMore)
                break;
            if (status == channel::FrameReader::Status::oversized) {
                qCInfo(lcChromecast) << "receiver sent an oversized frame";
                lose(QStringLiteral("Mensagem invalida do receptor"));
                return;
            }
            handleFrame(body);
            if (!guard || generation != m_generation)
                return;
        }
    }
}

void ChromecastSession::handleFrame(const std::string &body)
{
    // Any well-framed message shows the receiver is still there.
    if (m_livenessTimer)
        m_livenessTimer->start(m_timing.heartbeatIntervalMs * std::max(1, m_timing.missedHeartbeats));

    const auto message = channel::decode(body);
    if (!message || message->payloadType != channel::PayloadType::string)
        return;
    const QString destination = QString::fromStdString(message->destinationId);
    // The asterisk marks a broadcast to all senders, which is how status changes caused by others
    // can arrive.
    if (destination != senderId && destination != QLatin1String("*"))
        return;
    const JsonBytes payload = readJsonBytes(QByteArray::fromStdString(message->payloadUtf8));
    if (!payload.isObject())
        return;
    handleMessage(*message, payload.value.toObject());
}

// Routes one message. Heartbeat and connection messages end here; receiver and media statuses
// first update the session, and only then is a waiting request settled, so a resumed coroutine
// finds the state already changed.
void ChromecastSession::handleMessage(const channel::CastMessage &message, const QJsonObject &payload)
{
    const QString nameSpace = QString::fromStdString(message.nameSpace);
    const QString source = QString::fromStdString(message.sourceId);
    const QString type = messageType(payload);
    const std::optional<qint64> requestId = cast_status::requestId(payload);

    QPointer<ChromecastSession> guard(this);
    const quint64 generation = m_generation;
    // A reply needs a known id and the source the request was sent to. The range check comes
    // before the narrowing to int, so a large number cannot wrap onto a pending id.
    const bool isReply = requestId && *requestId > 0 && *requestId <= 0x7fffffff
        && m_pending.contains(static_cast<int>(*requestId))
        && m_pending.value(static_cast<int>(*requestId)).source == source;

    if (nameSpace == nsHeartbeat) {
        if (type == QLatin1String("PING"))
            send(nsHeartbeat, source, {{QStringLiteral("type"), QStringLiteral("PONG")}});
        return;
    }
    if (nameSpace == nsConnection) {
        if (type == QLatin1String("CLOSE")
            && (source == receiverId || (!m_transportId.isEmpty() && source == m_transportId)))
            lose(QStringLiteral("O receptor encerrou a sessao"));
        return;
    }
    // Replies are left to the request that waits for them, and while connecting the application is
    // not settled yet.
    if (nameSpace == nsReceiver && type == QLatin1String("RECEIVER_STATUS") && !isReply
        && m_state != SessionState::connecting && !m_appSessionId.isEmpty()) {
        // The application was stopped on the receiver (from the TV, another
        // sender): this session is over.
        const AppLookup lookup = findApplication(payload);
        // An unreadable status proves nothing and is passed over. Another session id means the
        // application was started anew, so the one this session joined is gone.
        if (lookup.readable && (!lookup.app || lookup.app->sessionId != m_appSessionId)) {
            lose(QStringLiteral("O receptor encerrou a sessao"));
            return;
        }
    }
    if (nameSpace == nsMedia && source == m_transportId && type == QLatin1String("MEDIA_STATUS")) {
        // Between LOAD and its answer, statuses of the media being replaced
        // would only blur the loading state.
        const bool loading = m_loadRequestId != 0;
        if (!loading || (isReply && *requestId == m_loadRequestId))
            applyMediaStatus(payload);
        if (!guard || generation != m_generation)
            return;
    }
    if (isReply && *requestId == m_loadRequestId)
        m_loadRequestId = 0;

    if (isReply) {
        const Pending pending = m_pending.take(static_cast<int>(*requestId));
        if (pending.waiter)
            pending.waiter->settle(ReplyWaiter::Kind::done, payload);
    }
}

void ChromecastSession::applyMediaStatus(const QJsonObject &payload)
{
    const std::optional<cast_status::MediaStatus> status = cast_status::readMediaStatus(payload);
    if (!status)
        return;
    if (status->noMedia) {
        m_mediaSessionId.reset();
        m_positionMs = 0;
        m_durationMs = 0;
        setState(SessionState::idle);
        return;
    }
    // The position is re-based at every status: the reported one, or,
    // without one, where the previous state had carried it.
    qint64 positionMs = status->positionMs ? *status->positionMs : position().count();
    if (status->mediaSessionId && status->mediaSessionId != m_mediaSessionId) {
        // Other media now: what was known of the previous one is void.
        m_mediaSessionId = status->mediaSessionId;
        m_durationMs = 0;
        positionMs = status->positionMs.value_or(0);
    }
    if (status->durationMs)
        m_durationMs = *status->durationMs;
    m_positionMs = positionMs;
    m_positionAtMs = Clock::instance().elapsedMs();
    m_playbackRate = status->playbackRate;
    // Comes last, because listeners run inside it: they should see the new position, and they may
    // delete the session.
    if (status->playerState)
        setState(*status->playerState);
}

QCoro::Task<void> ChromecastSession::load(MediaDescription media)
{
    if (m_state == SessionState::disconnected || m_state == SessionState::connecting
        || m_transportId.isEmpty())
        throw CastError(textNotConnected());

    QJsonObject metadata{{QStringLiteral("metadataType"), 0}};
    if (!media.title.isEmpty())
        metadata.insert(QStringLiteral("title"), media.title);
    if (!media.imageUrl.isEmpty())
        metadata.insert(QStringLiteral("images"),
                        QJsonArray{QJsonObject{{QStringLiteral("url"), media.imageUrl}}});
    const QJsonObject mediaInfo{{QStringLiteral("contentId"), media.url},
                                {QStringLiteral("contentType"), contentType(media.type)},
                                {QStringLiteral("streamType"), QStringLiteral("BUFFERED")},
                                {QStringLiteral("metadata"), metadata}};
    QJsonObject loadRequest{{QStringLiteral("type"), QStringLiteral("LOAD")},
                            {QStringLiteral("sessionId"), m_appSessionId},
                            {QStringLiteral("media"), mediaInfo},
                            {QStringLiteral("autoplay"), true}};
    if (media.startPosition)
        loadRequest.insert(QStringLiteral("currentTime"), static_cast<double>(media.startPosition->count()));

    QPointer<ChromecastSession> guard(this);
    const quint64 generation = m_generation;
    const int id = sendRequest(nsMedia, m_transportId, loadRequest, m_timing.launchTimeoutMs);
    // Must be set before waiting, as handleMessage() uses it to tell the answer from statuses of
    // the previous media.
    m_loadRequestId = id;
    setState(SessionState::loading);
    QJsonObject reply;
    try {
        reply = co_await awaitReply(id);
    } catch (const CastError &) {
        if (guard && generation == m_generation) {
            if (m_loadRequestId == id)
                m_loadRequestId = 0;
            setState(SessionState::idle);
        }
        throw;
    }
    // A refusal carries the request id as well and so arrives as an ordinary reply; only its type
    // gives it away.
    if (messageType(reply) != QLatin1String("MEDIA_STATUS")) {
        setState(SessionState::idle);
        throw CastError(QStringLiteral("O receptor nao carregou a midia: %1").arg(refusalDetail(reply)));
    }
    // applyMediaStatus ran for the reply while the load was marked pending.
    if (!m_mediaSessionId)
        throw CastError(QStringLiteral("O receptor nao carregou a midia"));
}

// Sends one playback command for the loaded media. The state is not set here: the answering
// MEDIA_STATUS has gone through applyMediaStatus() before the coroutine resumes, unless a load is
// in progress. Throws when not connected, without media, or when the receiver refuses.
QCoro::Task<void> ChromecastSession::mediaCommand(QString type, QJsonObject extra)
{
    if (m_state == SessionState::disconnected || m_state == SessionState::connecting
        || m_transportId.isEmpty())
        throw CastError(textNotConnected());
    if (!m_mediaSessionId)
        throw CastError(QStringLiteral("Nenhuma midia carregada no receptor"));
    extra.insert(QStringLiteral("type"), type);
    extra.insert(QStringLiteral("mediaSessionId"), static_cast<double>(*m_mediaSessionId));
    const QJsonObject reply = co_await request(nsMedia, m_transportId, extra, m_timing.requestTimeoutMs);
    if (messageType(reply) != QLatin1String("MEDIA_STATUS"))
        throw CastError(QStringLiteral("O receptor recusou o comando: %1").arg(refusalDetail(reply)));
}

QCoro::Task<void> ChromecastSession::play()
{
    co_await mediaCommand(QStringLiteral("PLAY"), QJsonObject());
}

QCoro::Task<void> ChromecastSession::pause()
{
    co_await mediaCommand(QStringLiteral("PAUSE"), QJsonObject());
}

QCoro::Task<void> ChromecastSession::seek(std::chrono::milliseconds position)
{
    // The protocol counts in seconds: 90500 ms becomes 90.5, and a negative target becomes 0.
    const double seconds = static_cast<double>(std::max<qint64>(0, position.count())) / 1000.0;
    const QJsonObject extra{{QStringLiteral("currentTime"), seconds}};
    co_await mediaCommand(QStringLiteral("SEEK"), extra);
}

QCoro::Task<void> ChromecastSession::stop()
{
    co_await mediaCommand(QStringLiteral("STOP"), QJsonObject());
}

// Finishes without suspending. Before the TLS handshake is complete nothing can be sent, so the
// socket is only closed; calling it when disconnected changes nothing.
QCoro::Task<void> ChromecastSession::disconnectFromDevice()
{
    if (m_socket && m_socket->isEncrypted()) {
        // Best effort and without waiting for answers: ending the
        // application stops playback on the TV, then both virtual
        // connections are closed.
        if (!m_appSessionId.isEmpty()) {
            send(nsReceiver, receiverId,
                 {{QStringLiteral("type"), QStringLiteral("STOP")},
                  {QStringLiteral("sessionId"), m_appSessionId},
                  {QStringLiteral("requestId"), nextRequestId()}});
        }
        if (!m_transportId.isEmpty())
            send(nsConnection, m_transportId, {{QStringLiteral("type"), QStringLiteral("CLOSE")}});
        send(nsConnection, receiverId, {{QStringLiteral("type"), QStringLiteral("CLOSE")}});
    }
    if (m_socket)
        closeConnection(textSessionEnded(), true);
    setState(SessionState::disconnected);
    co_return;
}

// Handles an end that this side did not ask for. Further calls find no socket and return, so one
// loss is reported once.
void ChromecastSession::lose(const QString &reason)
{
    if (!m_socket)
        return;
    closeConnection(reason, false);
    setState(SessionState::disconnected);
}

// Takes the connection down and resets everything tied to it, but leaves the state to the caller,
// who sets it afterwards. Waiting coroutines are settled with the reason, yet resume only from the
// event loop, so none runs in the middle of the reset.
void ChromecastSession::closeConnection(const QString &reason, bool graceful)
{
    // Raised first, so coroutines and read loops of the old connection find a mismatch.
    ++m_generation;
    if (m_heartbeatTimer) {
        m_heartbeatTimer->stop();
        m_heartbeatTimer->deleteLater();
    }
    if (m_livenessTimer) {
        m_livenessTimer->stop();
        m_livenessTimer->deleteLater();
    }
    if (m_handshake)
        m_handshake->settle(ReplyWaiter::Kind::closed, {}, reason);
    const auto pending = std::exchange(m_pending, {});
    for (const Pending &p : pending) {
        if (p.waiter)
            p.waiter->settle(ReplyWaiter::Kind::closed, {}, reason);
    }

    if (QSslSocket *socket = m_socket) {
        // Cleared before the socket is touched, since abort() can emit signals and the handlers
        // compare against m_socket.
        m_socket = nullptr;
        socket->disconnect(this);
        if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
            // Let the last messages reach the receiver, then let go; a
            // receiver that never closes its side is cut off after a while.
            socket->flush();
            // From here the socket takes care of itself: it is the context of these connections,
            // so the session can start a new connection while this one drains.
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            ClockTimer *cutOff = Clock::instance().createTimer(socket);
            cutOff->setSingleShot(true);
            connect(cutOff, &ClockTimer::timeout, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            cutOff->start(m_timing.closeTimeoutMs);
            // Called after the connections are made, as it may emit disconnected at once when
            // nothing is left to write.
            socket->disconnectFromHost();
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    // A partial frame of the old connection must not be joined to data of the next.
    m_reader = channel::FrameReader();
    m_transportId.clear();
    m_appSessionId.clear();
    m_mediaSessionId.reset();
    m_loadRequestId = 0;
    m_positionMs = 0;
    m_durationMs = 0;
}

} // namespace telvora::cast
