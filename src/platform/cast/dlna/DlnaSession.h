#pragma once

#include "platform/cast/CastTypes.h"
#include "platform/cast/HttpExchange.h"
#include "platform/cast/dlna/AvTransport.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace telvora {
class ClockTimer;
}

namespace telvora::cast::dlna {

// A session with a DLNA/UPnP media renderer through its AVTransport service
// (the control address in the device's metadata, "avTransportControlUrl",
// which must be on the device's own address). While connected it reads the
// transport state and position every poll interval; a renderer that answers
// nothing for `lostAfter` ends the session in `disconnected`. Every request is
// bounded in time and size by `limits`. Owned by its parent (the cast library
// service); all work stops with it.
class DlnaSession final : public CastSession
{
    Q_OBJECT
public:
    struct Options {
        HttpLimits limits{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000),
                          std::chrono::milliseconds(3000), 16 * 1024, 256 * 1024};
        std::chrono::milliseconds pollInterval{1000};
        std::chrono::milliseconds lostAfter{10000};
        // How long a load waits for playback to begin before it seeks to the
        // start position (renderers refuse seeking before that).
        std::chrono::milliseconds startSeekWait{10000};
    };

    explicit DlnaSession(CastDevice device, QObject *parent = nullptr);
    DlnaSession(CastDevice device, Options options, QObject *parent = nullptr);
    ~DlnaSession() override;

    const CastDevice &device() const override { return m_device; }
    SessionState state() const override { return m_state; }
    std::chrono::milliseconds position() const override { return m_position; }
    std::chrono::milliseconds duration() const override { return m_duration; }
    // The renderer's transport state as last read ("PLAYING", ...), empty before.
    QString transportState() const { return m_transportState; }

    QCoro::Task<void> connectToDevice() override;
    QCoro::Task<void> load(MediaDescription media) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> disconnectFromDevice() override;

    // The session state a renderer's transport state stands for; `played`
    // tells buffering (after playback began) from loading.
    static std::optional<SessionState> mapTransportState(const QString &transportState, bool played);

private:
    // Sends one action; returns the wanted elements of the answer. Throws
    // CastError (HttpError for transport failures).
    QCoro::Task<QHash<QString, QString>> invoke(QString action, SoapArguments arguments,
                                                QStringList wanted = {});
    QCoro::Task<void> command(QString action, SoapArguments arguments);
    QCoro::Task<void> pollOnce();
    QCoro::Task<void> seekWhenPlaying(std::chrono::milliseconds position, quint64 loadGeneration);
    void schedulePoll();
    void applyTransportState(const QString &transportState);
    void noteSilence();
    void setState(SessionState state);
    void end();

    CastDevice m_device;
    Options m_options;
    QUrl m_controlUrl;
    SessionState m_state = SessionState::disconnected; // until connected
    bool m_ended = false;
    QString m_transportState;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    ClockTimer *m_pollTimer = nullptr;
    bool m_polling = false;
    bool m_loading = false;
    bool m_played = false;
    bool m_loadedMedia = false;
    quint64 m_loadGeneration = 0;
    qint64 m_lastAnswerMs = 0;
};

} // namespace telvora::cast::dlna
