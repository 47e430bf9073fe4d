#pragma once

#include "../controller_catalog/CatalogFakes.h"
#include "../window/FakeWindowService.h"

#include "controller/player/PlayerScreenController.h"
#include "core/Completion.h"
#include "platform/cast/CastLibraryService.h"
#include "platform/media/MediaPlayer.h"
#include "service/cast/PlayerCastService.h"
#include "service/window/WindowsPlayerShellService.h"

#include <QPointer>
#include <QStringList>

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

} // namespace telvora::test
