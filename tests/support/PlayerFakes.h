#pragma once

#include "support/CatalogFakes.h"
#include "support/FakeWindowService.h"

#include "controller/player/NextEpisodeController.h"
#include "controller/player/PlayerCastController.h"
#include "controller/player/PlayerInput.h"
#include "controller/player/PlayerScreenController.h"
#include "core/Completion.h"
#include "platform/cast/CastLibraryService.h"
#include "platform/media/MediaPlayer.h"
#include "service/cast/PlayerCastService.h"
#include "service/window/WindowsPlayerShellService.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <exception>
#include <map>
#include <memory>

namespace telvora::test {

// A media player the test drives: it records what the screen asks of it
// ("open <address>", "seek 12000", "volume 50", "property cache=yes", ...)
// and emits the state streams the test sets. Seeks and opens answer at once
// unless the test holds them.
class FakeMediaPlayer final : public platform::MediaPlayer
{
    Q_OBJECT

public:
    using milliseconds = std::chrono::milliseconds;

    QStringList calls;
    bool refuseSeeks = false;
    // While set, open() waits for it.
    std::optional<Completion> openGate;

    QCoro::Task<bool> open(QString address) override
    {
        calls << QStringLiteral("open ") + address;
        if (openGate) {
            Completion gate = *openGate;
            co_await gate;
        }
        co_return true;
    }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    QCoro::Task<bool> seek(milliseconds position) override
    {
        calls << QStringLiteral("seek %1").arg(position.count());
        co_return !refuseSeeks;
    }
    void setRate(double rate) override { calls << QStringLiteral("rate %1").arg(rate); }
    void setVolume(double volume) override { calls << QStringLiteral("volume %1").arg(volume); }
    QCoro::Task<bool> setPlayerProperty(QByteArray name, QByteArray value) override
    {
        calls << QStringLiteral("property %1=%2").arg(QString::fromUtf8(name), QString::fromUtf8(value));
        co_return true;
    }
    void stop() override { calls << QStringLiteral("stop"); }
    void dispose() override { calls << QStringLiteral("dispose"); }

    bool playing() const override { return m_playing; }
    bool buffering() const override { return m_buffering; }
    milliseconds position() const override { return m_position; }
    milliseconds duration() const override { return m_duration; }
    double volume() const override { return m_volume; }
    bool failed() const override { return m_failed; }
    QString subtitleText() const override { return {}; }
    QSize videoSize() const override { return QSize(640, 360); }

    // The streams, as libmpv would report them.
    void setPlaying(bool on)
    {
        m_playing = on;
        Q_EMIT playingChanged(on);
    }
    void setBuffering(bool on)
    {
        m_buffering = on;
        Q_EMIT bufferingChanged(on);
    }
    void setPosition(milliseconds p)
    {
        m_position = p;
        Q_EMIT positionChanged(p);
    }
    void setDuration(milliseconds d)
    {
        m_duration = d;
        Q_EMIT durationChanged(d);
    }
    void setVolumeStream(double v)
    {
        m_volume = v;
        Q_EMIT volumeChanged(v);
    }
    void setFailed(bool on)
    {
        m_failed = on;
        Q_EMIT failedChanged(on);
    }
    // The calls of one kind ("seek", "volume", ...), in order.
    QStringList callsOf(const QString &kind) const
    {
        QStringList out;
        for (const QString &c : calls) {
            if (c == kind || c.startsWith(kind + QLatin1Char(' ')))
                out << c;
        }
        return out;
    }

private:
    bool m_playing = false;
    bool m_buffering = true;
    milliseconds m_position{0};
    milliseconds m_duration{0};
    double m_volume = 100;
    bool m_failed = false;
};

// A discovery provider whose devices the test publishes.
class FakeDiscovery final : public cast::DiscoveryProvider
{
public:
    using cast::DiscoveryProvider::DiscoveryProvider;
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void publish(const QList<cast::CastDevice> &devices) { Q_EMIT devicesChanged(devices); }
    int starts = 0;
    int stops = 0;
};

// What the screen's cast sessions were asked and how they answer, shared by
// every session the fake library makes.
struct CastScript {
    // "connect <id>", "load <id>", "disconnect <id>", in order.
    QStringList log;
    // Device ids whose connect waits for the gate.
    std::map<QString, Completion> connectGates;
    // Device ids whose connect fails with this error.
    std::map<QString, std::exception_ptr> connectErrors;
    // Every load fails with this error, when set.
    std::exception_ptr loadError;
    // While set, disconnects wait for it.
    std::optional<Completion> disconnectGate;
    std::optional<cast::MediaDescription> loaded;
    // What the receivers report (0: not known).
    std::chrono::milliseconds remotePosition{0};
    std::chrono::milliseconds remoteDuration{0};
};

// A receiver's session as the casting library holds it: connects and loads
// as the script says, plays from then on, and reports the position and
// duration the script gives. UI thread only; owned by the library.
class FakeCastSession final : public cast::CastSession
{
    Q_OBJECT

public:
    using milliseconds = std::chrono::milliseconds;

    FakeCastSession(cast::CastDevice device, std::shared_ptr<CastScript> script, QObject *parent)
        : cast::CastSession(parent)
        , m_device(std::move(device))
        , m_script(std::move(script))
    {
    }

    const cast::CastDevice &device() const override { return m_device; }
    cast::SessionState state() const override { return m_state; }
    milliseconds position() const override { return m_script->remotePosition; }
    milliseconds duration() const override { return m_script->remoteDuration; }

    QCoro::Task<void> connectToDevice() override
    {
        m_script->log << QStringLiteral("connect ") + m_device.id;
        report(cast::SessionState::connecting);
        QPointer<FakeCastSession> self(this);
        if (auto gate = m_script->connectGates.find(m_device.id); gate != m_script->connectGates.end()) {
            Completion wait = gate->second;
            co_await wait;
        }
        if (!self)
            throw cast::CastError(QStringLiteral("Sessao de cast encerrada"));
        if (auto error = m_script->connectErrors.find(m_device.id); error != m_script->connectErrors.end()) {
            report(cast::SessionState::disconnected);
            std::rethrow_exception(error->second);
        }
        report(cast::SessionState::connected);
    }
    QCoro::Task<void> load(cast::MediaDescription media) override
    {
        m_script->log << QStringLiteral("load ") + m_device.id;
        if (m_script->loadError)
            std::rethrow_exception(m_script->loadError);
        m_script->loaded = media;
        report(cast::SessionState::playing);
        co_return;
    }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> seek(milliseconds) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> disconnectFromDevice() override
    {
        m_script->log << QStringLiteral("disconnect ") + m_device.id;
        QPointer<FakeCastSession> self(this);
        if (m_script->disconnectGate) {
            Completion wait = *m_script->disconnectGate;
            co_await wait;
        }
        if (self)
            report(cast::SessionState::disconnected);
    }

    // A state change the receiver reports.
    void report(cast::SessionState state)
    {
        if (m_state == state)
            return;
        m_state = state;
        Q_EMIT stateChanged(state);
    }
    // The state as the next liveness check reads it, with no report: a
    // receiver that stopped answering without saying so.
    void setQuietState(cast::SessionState state) { m_state = state; }

private:
    cast::CastDevice m_device;
    // Shared: the library may end a session after the test's screen went.
    std::shared_ptr<CastScript> m_script;
    cast::SessionState m_state = cast::SessionState::idle;
};

} // namespace telvora::test
