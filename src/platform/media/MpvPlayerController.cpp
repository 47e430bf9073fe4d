#include "platform/media/MpvPlayerController.h"

#include "platform/DataFolders.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvCore.h"
#include "platform/media/MpvProperties.h"
#include "platform/media/StreamAddress.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcPlayer, "telvora.player")

namespace telvora::platform {

namespace {

// Options this libmpv refused, each logged once per run.
void logRejectedOnce(const char *name, int error, const MpvApi &api)
{
    static QSet<QByteArray> logged;
    if (logged.contains(name))
        return;
    logged.insert(name);
    qCInfo(lcPlayer) << "libmpv does not take the option" << name << "-" << api.error_string(error);
}

std::chrono::milliseconds toMilliseconds(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

bool listsDecoder(const mpv_node &list, const char *codec)
{
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return false;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &entry = list.u.list->values[i];
        if (entry.format != MPV_FORMAT_NODE_MAP)
            continue;
        for (int k = 0; k < entry.u.list->num; ++k) {
            const mpv_node &value = entry.u.list->values[k];
            if (qstrcmp(entry.u.list->keys[k], "codec") == 0 && value.format == MPV_FORMAT_STRING
                && qstrcmp(value.u.string, codec) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

MpvPlayerController::MpvPlayerController(QObject *parent)
    : MpvPlayerController(MediaLibrary::api(), Options{}, parent)
{
}

MpvPlayerController::MpvPlayerController(const MpvApi *api, Options options, QObject *parent)
    : MediaPlayer(parent)
    , m_api(api)
{
    if (m_api)
        _create(std::move(options));
    if (!m_core)
        qCWarning(lcPlayer) << "no media player: libmpv is not available";
}

MpvPlayerController::~MpvPlayerController()
{
    dispose();
}

void MpvPlayerController::_create(Options options)
{
    MpvHandle handle = createMpvCore(*m_api);
    if (!handle)
        return;
    mpv_handle *core = handle.get();

    auto setOption = [this, core](const char *name, const char *value) {
        const int error = m_api->set_option_string(core, name, value);
        if (error < 0)
            logRejectedOnce(name, error, *m_api);
    };
    for (const mpv_config::CreationOption &option : mpv_config::creationOptions)
        setOption(option.name, option.value);
    // The on-disk cache needs a folder of its own under libmpv (it has no
    // configuration folder); its files are deleted as they close and bounded
    // by the demuxer's limits.
    const QString cacheFolder = joinPath(joinPath(imageCacheRoot(), QStringLiteral("Telvora 2.0")),
                                         QStringLiteral("cache/player"));
    if (ensurePrivateFolder(cacheFolder))
        setOption("cache-dir", cacheFolder.toUtf8().constData());
    setOption("vd-lavc-threads", QByteArray::number(std::max(0, options.decoderThreads)).constData());
    for (const auto &[name, value] : options.extraOptions)
        setOption(name.constData(), value.constData());

    m_api->request_log_messages(core, mpv_config::logLevel);
    m_api->set_wakeup_callback(core, &MpvPlayerController::_wakeup, this);
    if (const int error = m_api->initialize(core); error < 0) {
        qCWarning(lcPlayer) << "libmpv did not start:" << m_api->error_string(error);
        return; // the handle's release clears the callback and destroys it
    }
    for (const mpv_config::ObservedProperty &p : mpv_config::observedProperties)
        m_api->observe_property(core, quint64(p.id), p.name, p.format);
    m_core = std::make_shared<MpvCore>(m_api, std::move(handle));
}

bool MpvPlayerController::attachVideoOutput()
{
    if (!m_core || m_disposed)
        return false;
    if (m_videoOutput)
        return true;
    if (!_listsRequiredDecoder()) {
        qCWarning(lcPlayer) << "libmpv lists no" << mpv_config::requiredVideoDecoder
                            << "decoder: no video output, no picture";
        return false;
    }
    for (const mpv_config::CreationOption &p : mpv_config::videoOutputProperties) {
        // Once this machine has shown that it decodes H.264 in software,
        // later players skip the search for a hardware decoder (every file
        // open would try each kind of hardware again).
        const bool softwareOnly = qstrcmp(p.name, "hwdec") == 0 && noHardwareDecoder();
        const char *value = softwareOnly ? "no" : p.value;
        if (const int error = m_api->set_property_string(m_core->handle.get(), p.name, value); error < 0)
            logRejectedOnce(p.name, error, *m_api);
    }
    m_videoOutput = true;
    return true;
}

bool MpvPlayerController::_listsRequiredDecoder() const
{
    // "decoder-list" names every decoder of libmpv's libavcodec, a long
    // list that takes several milliseconds to build, and a loaded library's
    // list does not change: it is read once per library (its get_property
    // entry stands for it) and the answer kept.
    static std::vector<std::pair<decltype(MpvApi::get_property), bool>> answers;
    for (const auto &[library, lists] : answers) {
        if (library == m_api->get_property)
            return lists;
    }
    MpvNode decoders(*m_api);
    if (m_api->get_property(m_core->handle.get(), "decoder-list", MPV_FORMAT_NODE, decoders.fill()) < 0)
        return false;
    const bool lists = listsDecoder(decoders.get(), mpv_config::requiredVideoDecoder);
    answers.emplace_back(m_api->get_property, lists);
    return lists;
}

bool &MpvPlayerController::noHardwareDecoder()
{
    static bool none = false;
    return none;
}

void MpvPlayerController::_noteHardwareDecoding(const QByteArray &used)
{
    // Only H.264 tells: a codec without hardware support anywhere would not.
    // (Both properties are observed: a synchronous read here would wait for
    // libmpv's playback thread, which may be waiting for a frame to be drawn
    // by the UI thread's next update.)
    if (!m_videoOutput || noHardwareDecoder() || m_videoFormat != "h264")
        return;
    if (used.isEmpty() || used == "no") {
        noHardwareDecoder() = true;
        qCInfo(lcPlayer) << "no hardware video decoder here: software decoding from now on";
    }
}

void MpvPlayerController::renderContextCreated()
{
    if (!m_disposed)
        m_renderReady.complete(true);
}

void MpvPlayerController::_wakeup(void *context)
{
    // On one of libmpv's threads. The callback is cleared (under libmpv's
    // lock) before the controller goes, so `context` is alive here; one
    // queued drain at a time is enough, it reads everything queued.
    auto *self = static_cast<MpvPlayerController *>(context);
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayerController::_drain, Qt::QueuedConnection);
}

void MpvPlayerController::_drain()
{
    m_drainQueued.store(false);
    if (!m_core || m_disposed)
        return;
    // Bounded: a core that keeps producing events (a log flood) gives the
    // event loop back after a batch and is drained again on the next wakeup.
    constexpr int batch = 500;
    for (int i = 0; i < batch; ++i) {
        const mpv_event *event = m_api->wait_event(m_core->handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        _handle(*event);
        if (!m_core || m_disposed)
            return;
        if (i == batch - 1 && !m_drainQueued.exchange(true))
            QMetaObject::invokeMethod(this, &MpvPlayerController::_drain, Qt::QueuedConnection);
    }
    _deriveStreams();
}

void MpvPlayerController::_handle(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        _handleProperty(event.reply_userdata, *static_cast<const mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_START_FILE:
        m_raw.beforeFirstFile = false;
        m_raw.starting = true;
        m_raw.failed = false;
        m_raw.timePos.reset();
        m_raw.duration.reset();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The file's first frame (or the one after a seek) is out: it has
        // started, even when it was paused before it could run.
        m_raw.starting = false;
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        m_raw.starting = false;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            ++m_failedFiles;
            m_raw.failed = true;
            const QString reason = QString::fromUtf8(m_api->error_string(end->error));
            qCInfo(lcPlayer) << "the stream could not be played:" << reason;
            Q_EMIT fileFailed(reason);
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *log = static_cast<const mpv_event_log_message *>(event.data);
        // libmpv's lines can name the address, and addresses carry the
        // panel's credentials.
        qCInfo(lcPlayer).noquote() << QStringLiteral("[mpv/%1]").arg(QString::fromUtf8(log->prefix))
                                   << redactAddresses(QString::fromUtf8(log->text).trimmed());
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        const auto it = m_requests.find(event.reply_userdata);
        if (it == m_requests.end())
            break;
        *it->second.error = event.error;
        it->second.done.complete(event.error >= 0);
        m_requests.erase(it);
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        // Only a quit from inside libmpv; the controller itself never asks.
        qCWarning(lcPlayer) << "libmpv shut down";
        break;
    default: break;
    }
}

void MpvPlayerController::_handleProperty(std::uint64_t id, const mpv_event_property &property)
{
    using mpv_config::Observed;
    const bool present = property.format != MPV_FORMAT_NONE && property.data;
    auto flag = [&](bool fallback) {
        return present ? *static_cast<const int *>(property.data) != 0 : fallback;
    };
    auto number = [&]() -> std::optional<double> {
        if (!present)
            return std::nullopt;
        return *static_cast<const double *>(property.data);
    };
    switch (Observed(id)) {
    case Observed::pause: m_raw.pause = flag(true); break;
    case Observed::pausedForCache: m_raw.pausedForCache = flag(false); break;
    case Observed::coreIdle:
        m_raw.coreIdle = flag(true);
        if (!m_raw.coreIdle)
            m_raw.starting = false;
        break;
    case Observed::eofReached:
        if (const bool eof = flag(false); eof != m_raw.eofReached) {
            m_raw.eofReached = eof;
            Q_EMIT endOfFileChanged();
        }
        break;
    case Observed::timePos: m_raw.timePos = number(); break;
    case Observed::duration: m_raw.duration = number(); break;
    case Observed::volume:
        if (const auto v = number())
            m_raw.volume = *v;
        break;
    case Observed::subText:
        if (const QString text = present ? QString::fromUtf8(*static_cast<char *const *>(property.data))
                                         : QString();
            text != m_subtitleText) {
            m_subtitleText = text;
            Q_EMIT subtitleTextChanged();
        }
        break;
    case Observed::videoFormat:
        m_videoFormat = present ? QByteArray(*static_cast<char *const *>(property.data)) : QByteArray();
        break;
    case Observed::hardwareDecoder:
        if (present)
            _noteHardwareDecoding(QByteArray(*static_cast<char *const *>(property.data)));
        break;
    case Observed::displayWidth:
    case Observed::displayHeight: {
        const qint64 value = present ? *static_cast<const int64_t *>(property.data) : 0;
        (Observed(id) == Observed::displayWidth ? m_displayWidth : m_displayHeight) = value;
        const QSize size = m_displayWidth > 0 && m_displayHeight > 0
            ? QSize(int(m_displayWidth), int(m_displayHeight))
            : QSize();
        if (size != m_videoSize) {
            m_videoSize = size;
            Q_EMIT videoSizeChanged();
        }
        break;
    }
    }
}

void MpvPlayerController::_deriveStreams()
{
    Streams next;
    next.playing = !m_raw.pause;
    // A paused player is idle too, and so is one that has reached the end:
    // neither is waiting for data. A file that has just started is, until
    // the core first runs.
    next.buffering = m_raw.beforeFirstFile || m_raw.pausedForCache || m_raw.starting
        || (m_raw.coreIdle && !m_raw.pause && !m_raw.eofReached);
    next.position = m_raw.timePos ? toMilliseconds(m_raw.timePos) : m_streams.position;
    next.duration = toMilliseconds(m_raw.duration);
    next.volume = m_raw.volume;
    next.failed = m_raw.failed;

    const Streams previous = std::exchange(m_streams, next);
    // Each emission may run the screen's handlers, which may dispose of the
    // player: stop at once when they do.
    if (next.playing != previous.playing)
        Q_EMIT playingChanged(next.playing);
    if (m_disposed)
        return;
    if (next.failed != previous.failed)
        Q_EMIT failedChanged(next.failed);
    if (m_disposed)
        return;
    if (next.buffering != previous.buffering)
        Q_EMIT bufferingChanged(next.buffering);
    if (m_disposed)
        return;
    if (next.duration != previous.duration)
        Q_EMIT durationChanged(next.duration);
    if (m_disposed)
        return;
    if (m_raw.timePos && next.position != previous.position)
        Q_EMIT positionChanged(next.position);
    if (m_disposed)
        return;
    if (next.volume != previous.volume)
        Q_EMIT volumeChanged(next.volume);
}

std::pair<quint64, MpvPlayerController::Pending> MpvPlayerController::_newRequest()
{
    const quint64 id = m_nextRequest++;
    Pending pending{Completion(), std::make_shared<int>(0)};
    m_requests.emplace(id, pending);
    return {id, pending};
}

QCoro::Task<bool> MpvPlayerController::_await(Pending pending)
{
    // Holds only the copies: the controller may be gone when it resumes.
    const bool ok = co_await pending.done;
    co_return ok &&*pending.error >= 0;
}

void MpvPlayerController::_endRequests()
{
    std::map<quint64, Pending> requests = std::exchange(m_requests, {});
    for (auto &[id, pending] : requests) {
        *pending.error = MPV_ERROR_UNINITIALIZED;
        pending.done.complete(false);
    }
}

void MpvPlayerController::_setPropertyAsync(const char *name, const char *value)
{
    if (!m_core || m_disposed)
        return;
    const char *text = value;
    m_api->set_property_async(m_core->handle.get(), 0, name, MPV_FORMAT_STRING, &text);
}

void MpvPlayerController::_commandAsync(const QList<QByteArray> &arguments, quint64 reply)
{
    if (!m_core || m_disposed)
        return;
    // The array form: every argument stays one argument, whatever it holds.
    std::vector<const char *> argv;
    argv.reserve(size_t(arguments.size()) + 1);
    for (const QByteArray &a : arguments)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    if (const int error = m_api->command_async(m_core->handle.get(), reply, argv.data());
        error < 0 && reply) {
        const auto it = m_requests.find(reply);
        if (it != m_requests.end()) {
            *it->second.error = error;
            it->second.done.complete(false);
            m_requests.erase(it);
        }
    }
}

QCoro::Task<bool> MpvPlayerController::open(QString address)
{
    if (!m_core || m_disposed)
        co_return false;
    // What was checked is what libmpv gets: the untrimmed text could be read
    // as a local path.
    const std::optional<QString> checked = playableStreamAddress(address);
    if (!checked) {
        qCWarning(lcPlayer) << "refused a stream address that is not a network address";
        co_return false;
    }
    const QByteArray target = checked->toUtf8();
    QPointer<MpvPlayerController> self(this);
    if (m_videoOutput && !m_renderReady.isDone()) {
        Completion ready = m_renderReady;
        const bool made = co_await ready;
        if (!self || self->m_disposed || !made)
            co_return false;
    }
    _setPropertyAsync("pause", "no");
    auto [id, pending] = _newRequest();
    _commandAsync({QByteArrayLiteral("loadfile"), target}, id);
    const bool ok = co_await _await(pending);
    co_return ok;
}

void MpvPlayerController::play()
{
    _setPropertyAsync("pause", "no");
}

void MpvPlayerController::pause()
{
    _setPropertyAsync("pause", "yes");
}

QCoro::Task<bool> MpvPlayerController::seek(std::chrono::milliseconds position)
{
    if (!m_core || m_disposed)
        co_return false;
    auto [id, pending] = _newRequest();
    _commandAsync({QByteArrayLiteral("seek"), QByteArray::number(double(position.count()) / 1000.0, 'f', 3),
                   QByteArrayLiteral("absolute")},
                  id);
    const bool ok = co_await _await(pending);
    co_return ok;
}

void MpvPlayerController::setRate(double rate)
{
    _setPropertyAsync("speed", QByteArray::number(rate, 'f', 3).constData());
}

void MpvPlayerController::setVolume(double volume)
{
    _setPropertyAsync("volume", QByteArray::number(std::clamp(volume, 0.0, 100.0), 'f', 2).constData());
}

QCoro::Task<bool> MpvPlayerController::setPlayerProperty(QByteArray name, QByteArray value)
{
    if (!m_core || m_disposed)
        co_return false;
    auto [id, pending] = _newRequest();
    const char *text = value.constData();
    if (const int error = m_api->set_property_async(m_core->handle.get(), id, name.constData(),
                                                    MPV_FORMAT_STRING, &text);
        error < 0) {
        m_requests.erase(id);
        co_return false;
    }
    const MpvApi *api = m_api; // the process's table: outlives the controller
    const bool ok = co_await _await(pending);
    if (!ok && *pending.error != MPV_ERROR_UNINITIALIZED)
        logRejectedOnce(name.constData(), *pending.error, *api);
    co_return ok;
}

void MpvPlayerController::stop()
{
    if (hasRenderContext())
        pause();
    else
        _commandAsync({QByteArrayLiteral("stop")});
}

void MpvPlayerController::dispose()
{
    if (m_disposed)
        return;
    if (m_core) {
        // With a render context alive the picture and the sound stop now,
        // and the core ends once the renderer has freed the context (see
        // stop()); without one it stops here.
        stop();
        // After this returns no wakeup runs or starts for this controller.
        m_api->set_wakeup_callback(m_core->handle.get(), nullptr, nullptr);
    }
    m_disposed = true;
    _endRequests();
    m_renderReady.complete(false);
    // A renderer may still hold the core; it frees its render context and
    // then lets the core go.
    m_core.reset();
    Q_EMIT coreReleased();
}

} // namespace telvora::platform
