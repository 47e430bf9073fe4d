#pragma once

// MediaPlayer.h (Qt, QCoro) before Completion.h's <coroutine>: moc cannot
// parse the standard coroutine headers on their own.
#include "platform/media/MediaPlayer.h"
#include "core/Completion.h"

#include <QList>
#include <QPair>

#include <atomic>
#include <map>
#include <memory>
#include <optional>

struct mpv_event;
struct mpv_event_property;

namespace telvora::platform {

struct MpvApi;
struct MpvCore; // MpvCore.h
using SharedMpvCore = std::shared_ptr<MpvCore>;

// The media player over one libmpv core: creates it with the player's
// options, observes its properties in their typed formats, drains its events
// on the UI thread (libmpv wakes the event loop from its own threads) and,
// once per drain, derives the five state streams from what the drain read.
//
// With a video output attached (attachVideoOutput), a render node (MpvRenderNode,
// on the scene graph's thread) makes the render context, and open() holds
// the address back until it exists: a file loaded before that plays with no
// video at all.
//
// Owned by the player screen; dispose() (or the destructor) stops playback,
// stops the wakeups and drops the controller's share of the core. UI thread
// only.
class MpvPlayerController : public MediaPlayer
{
    Q_OBJECT

public:
    struct Options {
        // Set after the player's own options, before initialisation (tests
        // and benchmarks: "ao" = "null").
        QList<QPair<QByteArray, QByteArray>> extraOptions;
        // vd-lavc-threads: 2 opens a stream faster than libmpv's frame
        // threading over every core (its first frame comes later) and still
        // decodes large streams in time where no hardware decoder does; 0
        // leaves the choice to libmpv.
        int decoderThreads = 2;
    };

    // The process's libmpv (MediaLibrary::api()); invalid without it.
    explicit MpvPlayerController(QObject *parent = nullptr);
    MpvPlayerController(const MpvApi *api, Options options, QObject *parent = nullptr);
    ~MpvPlayerController() override;

    // The core was created and initialised.
    bool isValid() const { return m_core != nullptr; }

    // Turns the video output on: vo "libmpv", hwdec "auto", vid "auto".
    // False, and nothing changed, when libmpv lists no h264 decoder (no
    // picture is shown then) or the core is gone.
    bool attachVideoOutput();
    bool hasVideoOutput() const { return m_videoOutput; }
    // The core, for the renderer; null once disposed.
    SharedMpvCore core() const { return m_core; }
    const MpvApi *api() const { return m_api; }
    // The renderer made its render context: held-back addresses go now.
    void renderContextCreated();
    bool hasRenderContext() const { return m_renderReady.isDone() && m_renderReady.ok(); }

    QCoro::Task<bool> open(QString address) override;
    // With a render context alive, only pauses: libmpv's stop would wait for
    // frames a renderer that is going draws no more. The file ends with the
    // core, once the renderer has freed its context.
    void play() override;
    void pause() override;
    QCoro::Task<bool> seek(std::chrono::milliseconds position) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    QCoro::Task<bool> setPlayerProperty(QByteArray name, QByteArray value) override;
    void stop() override;
    void dispose() override;

    bool playing() const override { return m_streams.playing; }
    bool buffering() const override { return m_streams.buffering; }
    std::chrono::milliseconds position() const override { return m_streams.position; }
    std::chrono::milliseconds duration() const override { return m_streams.duration; }
    double volume() const override { return m_streams.volume; }
    bool failed() const override { return m_streams.failed; }
    QString subtitleText() const override { return m_subtitleText; }
    QSize videoSize() const override { return m_videoSize; }

    // The current file reached its end (keep-open holds its last frame).
    bool endOfFile() const { return m_raw.eofReached; }
    // Number of files that failed to open or play, since creation.
    int failedFiles() const { return m_failedFiles; }
    // Set for the run once an H.264 stream played without a hardware
    // decoder: later video outputs ask for none.
    static bool &noHardwareDecoder();

Q_SIGNALS:
    // A file ended with an error (it could not be opened or broke off). The
    // reason is libmpv's, without the address.
    void fileFailed(const QString &reason);
    void endOfFileChanged();
    // dispose() let go of the core: a renderer should free its context.
    void coreReleased();

private:
    // What the properties last said, as the drain reads them.
    struct Raw {
        bool pause = true;
        bool pausedForCache = false;
        bool coreIdle = true;
        bool eofReached = false;
        std::optional<double> timePos;
        std::optional<double> duration;
        double volume = 100;
        // From a file's start until the core first runs or its first frame
        // is out: buffering.
        bool starting = false;
        // No file has started yet: buffering, as the screen starts.
        bool beforeFirstFile = true;
        // The current file ended with an error.
        bool failed = false;
    };
    struct Streams {
        bool playing = false;
        bool buffering = true;
        std::chrono::milliseconds position{0};
        std::chrono::milliseconds duration{0};
        double volume = 100;
        bool failed = false;
    };
    struct Pending {
        Completion done;
        std::shared_ptr<int> error;
    };

    void _create(Options options);
    bool _listsRequiredDecoder() const;
    static void _wakeup(void *context);
    void _drain();
    void _handle(const mpv_event &event);
    void _handleProperty(std::uint64_t id, const mpv_event_property &property);
    void _deriveStreams();
    void _noteHardwareDecoding(const QByteArray &used);
    void _setPropertyAsync(const char *name, const char *value);
    void _commandAsync(const QList<QByteArray> &arguments, quint64 reply = 0);
    // A request whose answer comes back as a reply event.
    std::pair<quint64, Pending> _newRequest();
    QCoro::Task<bool> _await(Pending pending);
    void _endRequests();

    const MpvApi *m_api = nullptr;
    SharedMpvCore m_core;
    std::atomic<bool> m_drainQueued{false};
    bool m_videoOutput = false;
    bool m_disposed = false;
    Completion m_renderReady;
    Raw m_raw;
    Streams m_streams;
    QString m_subtitleText;
    QSize m_videoSize;
    qint64 m_displayWidth = 0;
    qint64 m_displayHeight = 0;
    QByteArray m_videoFormat;
    int m_failedFiles = 0;
    quint64 m_nextRequest = 1000; // below: the observed properties' ids
    std::map<quint64, Pending> m_requests;
};

} // namespace telvora::platform
