#pragma once

#include "platform/cast/CastLibraryService.h"
#include "platform/cast/HttpExchange.h"
#include "service/cast/CastModels.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace telvora {

// The state changes of one cast session, mapped to CastSessionStatus. The
// subscriber owns it; deleting it cancels the subscription. `ended` follows
// when the session object itself is gone.
class CastSessionStatusStream : public QObject
{
    Q_OBJECT
public:
    explicit CastSessionStatusStream(cast::CastSession *session, QObject *parent = nullptr);

    bool isEnded() const { return !m_session; }

Q_SIGNALS:
    void statusChanged(telvora::CastSessionStatus status);
    void ended();

private:
    QPointer<cast::CastSession> m_session;
};

// The player's link to cast receivers: discovery, starting a cast, the
// session's status, a liveness check and a reading of the receiver's playback
// for the diagnostics. Discovery, sessions and media loading go through the
// casting library; for DLNA renderers the liveness check and the reading are
// AVTransport requests this service sends itself, each over its own
// connection, only to the renderer's own address. Each player screen owns
// one and disposes of it when it closes. UI thread only.
class PlayerCastService : public QObject
{
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds discoveryWindow{13000};
        // Each AVTransport request: 3 s to open, 3 s for the answer head,
        // 3 s for the body, 9 s in all; the body is bounded in size.
        cast::HttpLimits avTransportLimits{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                                           std::chrono::milliseconds(3000), 16 * 1024, 256 * 1024};
    };

    // With the program's casting library (every discovery provider and
    // session kind it has).
    explicit PlayerCastService(QObject *parent = nullptr);
    // With a library built elsewhere; takes ownership of it.
    PlayerCastService(cast::CastLibraryService *library, Options options, QObject *parent = nullptr);
    ~PlayerCastService() override;

    cast::CastLibraryService *library() const { return m_library; }

    // Scans for up to the discovery window; never fails (an error ends the
    // scan early with what was found). Sorted by name.
    QCoro::Task<QList<CastDeviceModel>> discoverDevices();
    // Connects to the device and loads the stream on it. Throws CastError.
    QCoro::Task<void> startCast(CastDeviceModel device, QString imageUrl, std::chrono::seconds startPosition,
                                QString streamUrl, QString title);
    // Ends the active session, if any, and waits for it. Never throws.
    QCoro::Task<void> disconnect();
    // Null without an active session.
    std::unique_ptr<CastSessionStatusStream> activeSessionStatusStream();
    // Never throws.
    QCoro::Task<bool> isActiveSessionAlive(CastDeviceModel device);
    // Never throws; failures come back in `failure`.
    QCoro::Task<CastPlaybackDiagnostic> activePlaybackDiagnostic(CastDeviceModel device);
    QCoro::Task<void> dispose();

    // The rules the service applies, public so they can be checked alone.
    // (The AVTransport requests, the reading of their answers and of DLNA
    // times are the casting library's: dlna::avTransportRequest,
    // cast::xmlElementText, dlna::parseDlnaTime.)
    static cast::MediaType _inferMediaType(const QString &streamUrl);
    static QList<CastDeviceModel> _deviceModels(const QList<cast::CastDevice> &devices);

private:
    QCoro::Task<bool> _isDlnaTransportActive(CastDeviceModel device);
    QCoro::Task<CastPlaybackDiagnostic> _dlnaPlaybackDiagnostic(CastDeviceModel device);
    // Sends an action that takes only InstanceID 0; returns the decoded
    // answer body. Throws CastError.
    QCoro::Task<QString> _sendDlnaAvTransport(QString action, QString controlUrl, QString deviceAddress);

    QPointer<cast::CastLibraryService> m_library;
    Options m_options;
};

} // namespace telvora
