#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/chromecast/CastChannelMessage.h"
#include "platform/cast/chromecast/CertificatePins.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>

#include <memory>
#include <optional>

namespace telvora {
class ClockTimer;
}

namespace telvora::cast {

namespace detail {
class ReplyWaiter;
}

// A session with one Chromecast receiver over the CASTV2 channel: TLS to the
// receiver (its self-signed certificate is accepted on first contact with the
// device id, and later connections to that id must present the same one),
// the virtual connection, heartbeats, the Default Media Receiver application
// and the media commands.
//
// connectToDevice() goes connecting -> connected once the receiver runs the
// media application; load() goes loading until the receiver's first status
// for the new media, then follows the receiver's player state. A receiver
// that closes the connection, stops the application or stays silent for
// `missedHeartbeats` heartbeat periods ends the session in `disconnected`.
// Every frame from the receiver is untrusted: oversized frames end the
// session, malformed ones are ignored.
//
// Owned by its parent (the library service); destroying it closes the
// connection, and calls still waiting then fail with CastError.
class ChromecastSession final : public CastSession
{
    Q_OBJECT
public:
    // Time limits, shortened by tests.
    struct Timing {
        int connectTimeoutMs = 10000; // TCP and TLS handshake
        int requestTimeoutMs = 10000; // status and media commands
        int launchTimeoutMs = 30000;  // starting the application, loading media
        int heartbeatIntervalMs = 5000;
        int missedHeartbeats = 3;  // silent periods before the receiver counts as gone
        int closeTimeoutMs = 2000; // flushing the last messages when disconnecting
    };

    static QString defaultMediaReceiverAppId(); // "CC1AD845"
    static QString contentType(MediaType type);

    explicit ChromecastSession(CastDevice device, QObject *parent = nullptr);
    ~ChromecastSession() override;

    // Takes effect from the next connectToDevice().
    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }
    // Where the certificates first seen per device id are kept; by default
    // the ones the whole program shares. Takes effect from the next connect.
    void setCertificatePins(std::shared_ptr<CertificatePins> pins) { m_pins = std::move(pins); }

    const CastDevice &device() const override { return m_device; }
    SessionState state() const override { return m_state; }
    // While playing, the last reported position advanced by the time since
    // that report, so readings between the receiver's statuses stay current.
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds duration() const override;

    QCoro::Task<void> connectToDevice() override;
    QCoro::Task<void> load(MediaDescription media) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> disconnectFromDevice() override;

    // What the receiver named the running application and the loaded media;
    // empty or none before it did.
    QString transportId() const { return m_transportId; }
    QString applicationSessionId() const { return m_appSessionId; }
    std::optional<qint64> mediaSessionId() const { return m_mediaSessionId; }

private:
    int nextRequestId();
    int sendRequest(const QString &nameSpace, const QString &destination, QJsonObject payload, int timeoutMs);
    QCoro::Task<QJsonObject> awaitReply(int requestId);
    QCoro::Task<QJsonObject> request(QString nameSpace, QString destination, QJsonObject payload,
                                     int timeoutMs);
    QCoro::Task<void> mediaCommand(QString type, QJsonObject extra);
    bool send(const QString &nameSpace, const QString &destination, const QJsonObject &payload);

    void onSslErrors(const QList<QSslError> &errors);
    // Empty when the peer's certificate may be used for this device, else why not.
    QString certificateRefusal(const QSslCertificate &certificate) const;
    void onReadyRead();
    void handleFrame(const std::string &body);
    void handleMessage(const channel::CastMessage &message, const QJsonObject &payload);
    void applyMediaStatus(const QJsonObject &payload);
    void startHeartbeat();
    // Ends the connection: fails waiting requests with `reason`, stops the
    // timers and closes the socket (flushing first when `graceful`).
    void closeConnection(const QString &reason, bool graceful);
    // The receiver went away or broke the protocol.
    void lose(const QString &reason);
    void setState(SessionState state);

    CastDevice m_device;
    Timing m_timing;
    std::shared_ptr<CertificatePins> m_pins = CertificatePins::forThisRun();
    SessionState m_state = SessionState::disconnected;

    QPointer<QSslSocket> m_socket;
    channel::FrameReader m_reader;
    QString m_sslFailure;
    QPointer<detail::ReplyWaiter> m_handshake;
    // Bumped whenever a connection starts or ends; work begun on an older
    // connection stops at its next await.
    quint64 m_generation = 0;
    QPointer<ClockTimer> m_heartbeatTimer;
    QPointer<ClockTimer> m_livenessTimer;

    struct Pending {
        QPointer<detail::ReplyWaiter> waiter;
        QString source; // the endpoint the reply must come from
    };
    QHash<int, Pending> m_pending;
    int m_nextRequestId = 1;
    int m_loadRequestId = 0;

    QString m_transportId;
    QString m_appSessionId;
    std::optional<qint64> m_mediaSessionId;
    qint64 m_positionMs = 0;
    qint64 m_positionAtMs = 0; // clock time of m_positionMs
    double m_playbackRate = 1.0;
    qint64 m_durationMs = 0;
};

} // namespace telvora::cast
