/*
 * Controls one DLNA renderer over SOAP and turns its answers into session state. connectToDevice
 * checks that the renderer answers and then starts a chain of polls, in which pollOnce reads
 * transport state and position and arms the next poll. Requests go out through invoke, those that
 * need a live session by way of command. A coroutine can resume after the object was destroyed,
 * the session ended or a newer load began, so a QPointer, m_ended and m_loadGeneration are checked
 * after waits. Nothing here clears m_ended, so an ended session stays ended.
 */
#include "platform/cast/dlna/DlnaSession.h"

#include "core/Clock.h"
#include "platform/cast/CastAddress.h"
#include "platform/cast/CastLog.h"
#include "platform/cast/XmlText.h"

#include <QPointer>

namespace telvora::cast::dlna {

namespace {

const QString kInstance = QStringLiteral("InstanceID");

// Argument lists are built outside the co_await expressions: GCC 12 cannot
// compile braced lists inside them.
SoapArguments instanceOnly()
{
    return {{kInstance, QStringLiteral("0")}};
}

// InstanceID comes first because UPnP expects arguments in the order the service declares them; a
// Seek goes out as InstanceID, Unit, Target.
SoapArguments withInstance(const SoapArguments &more)
{
    return instanceOnly() + more;
}

SoapArguments playArguments()
{
    return withInstance({{QStringLiteral("Speed"), QStringLiteral("1")}});
}

// The target has whole seconds only: 90500 ms is sent as "00:01:30".
SoapArguments seekArguments(std::chrono::milliseconds position)
{
    return withInstance({{QStringLiteral("Unit"), QStringLiteral("REL_TIME")},
                         {QStringLiteral("Target"), formatDlnaTime(position)}});
}

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out.append(QString::fromLatin1(name));
    return out;
}

CastError sessionEnded()
{
    return CastError(QStringLiteral("Sessao DLNA encerrada"));
}

} // namespace

DlnaSession::DlnaSession(CastDevice device, QObject *parent)
    : DlnaSession(std::move(device), Options(), parent)
{
}

DlnaSession::DlnaSession(CastDevice device, Options options, QObject *parent)
    : CastSession(parent)
    , m_device(std::move(device))
    , m_options(options)
{
    // A missing address is not reported here. m_controlUrl stays empty and the first invoke
    // throws, which fails connectToDevice.
    const QString control = m_device.metadata.value(QStringLiteral("avTransportControlUrl")).toString();
    if (!control.isEmpty())
        m_controlUrl = QUrl(control, QUrl::StrictMode);
}

DlnaSession::~DlnaSession() = default;

// Translates the renderer's word for its state, ignoring case and outer white space. TRANSITIONING
// is ambiguous: before the media has played it means loading, afterwards buffering.
std::optional<SessionState> DlnaSession::mapTransportState(const QString &transportState, bool played)
{
    const QString s = transportState.trimmed().toUpper();
    if (s == QLatin1String("PLAYING"))
        return SessionState::playing;
    if (s == QLatin1String("PAUSED_PLAYBACK") || s == QLatin1String("PAUSED_RECORDING"))
        return SessionState::paused;
    if (s == QLatin1String("TRANSITIONING"))
        return played ? SessionState::buffering : SessionState::loading;
    if (s == QLatin1String("STOPPED") || s == QLatin1String("NO_MEDIA_PRESENT"))
        return SessionState::idle;
    return std::nullopt; // RECORDING or a vendor's own: keep what we have
}

void DlnaSession::setState(SessionState state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a slot that asks for the state sees the new one. Setting the
    // same state again emits nothing.
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Polling is switched off and m_ended set before the state changes, so slots run by the signal
// already find the session closed. A poll still waiting for its answer sees m_polling false and
// drops it. Calling this twice does no harm.
void DlnaSession::end()
{
    m_polling = false;
    if (m_pollTimer)
        m_pollTimer->stop();
    m_ended = true;
    setState(SessionState::disconnected);
}

// Sends one action and returns the texts of the wanted elements; everything but a 200 answer ends
// in an exception. The parameters are taken by value because the coroutine outlives the caller's
// temporaries while it is suspended.
QCoro::Task<QHash<QString, QString>> DlnaSession::invoke(QString action, SoapArguments arguments,
                                                         QStringList wanted)
{
    if (m_controlUrl.isEmpty())
        throw CastError(QStringLiteral("AVTransport ausente"));
    // The control address comes from device metadata and could name another host, so it is checked
    // before anything is sent.
    if (!isHttpUrlOnHost(m_controlUrl, m_device.address))
        throw CastError(QStringLiteral("Endereco AVTransport fora do dispositivo"));

    HttpRequest request = avTransportRequest(m_controlUrl, action, arguments);
    QPointer<DlnaSession> self(this);
    HttpResponse response = co_await sendHttpRequest(this, std::move(request), m_options.limits);
    // The object may have been deleted during the wait; members must not be touched before this
    // check.
    if (!self)
        throw sessionEnded();
    m_lastAnswerMs = Clock::instance().elapsedMs(); // any answer shows the renderer is there

    if (response.status == 200)
        co_return xmlElementTexts(response.body, wanted);
    // UPnP reports a refused action as a SOAP fault in an error answer. Code 701 for Seek becomes
    // "Seek recusado: UPnP 701" plus the description. The device's texts are cut to 16 and 200
    // characters, and trimmed() removes the space left by a missing description.
    if (response.status >= 400) {
        const auto fault = xmlElementTexts(response.body,
                                           {QStringLiteral("errorCode"), QStringLiteral("errorDescription")});
        if (fault.contains(QStringLiteral("errorCode"))) {
            throw CastError(QStringLiteral("%1 recusado: UPnP %2 %3")
                                .arg(action, fault.value(QStringLiteral("errorCode")).left(16),
                                     fault.value(QStringLiteral("errorDescription")).left(200))
                                .trimmed());
        }
    }
    throw CastError(QStringLiteral("HTTP %1").arg(response.status));
}

// The check for an ended session sits here and not in invoke, because disconnectFromDevice still
// sends a Stop after end().
QCoro::Task<void> DlnaSession::command(QString action, SoapArguments arguments)
{
    if (m_ended)
        throw sessionEnded();
    co_await invoke(std::move(action), std::move(arguments));
}

// Works once per object: a failed attempt calls end(), after which a second call throws. A new
// session object is needed to try again.
QCoro::Task<void> DlnaSession::connectToDevice()
{
    if (m_ended || m_state != SessionState::disconnected)
        throw CastError(QStringLiteral("Sessao DLNA ja iniciada"));
    QPointer<DlnaSession> self(this);
    setState(SessionState::connecting);
    try {
        // The first answer proves the renderer is reachable and speaks AVTransport.
        const QStringList wanted = names({"CurrentTransportState"});
        const auto info = co_await invoke(QStringLiteral("GetTransportInfo"), instanceOnly(), wanted);
        if (!self)
            co_return;
        // disconnectFromDevice may have run during the wait. Without this check the session would
        // come back to life as connected.
        if (m_ended)
            throw sessionEnded();
        // Only noted, not mapped: the session reports connected first, and the next poll turns the
        // renderer's state into a session state.
        m_transportState = info.value(QStringLiteral("CurrentTransportState"));
    } catch (const CastError &) {
        if (self)
            end();
        throw;
    }
    setState(SessionState::connected);
    m_polling = true;
    m_pollTimer = Clock::instance().createTimer(this);
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &ClockTimer::timeout, this, [this] { pollOnce(); });
    schedulePoll();
}

void DlnaSession::schedulePoll()
{
    if (m_polling && m_pollTimer)
        m_pollTimer->start(int(m_options.pollInterval.count()));
}

// One failed poll does not end the session; it ends when no action has been answered for
// lostAfter. If that were 10 s and the last answer came at 50000 ms, failures before 60000 ms
// would be tolerated. Refusals count as answers, since invoke notes the time before it looks at
// the status.
void DlnaSession::noteSilence()
{
    if (Clock::instance().elapsedMs() - m_lastAnswerMs >= m_options.lostAfter.count()) {
        qCInfo(lcCast) << "DLNA renderer stopped answering; session ended";
        end();
    }
}

void DlnaSession::applyTransportState(const QString &transportState)
{
    // Recorded even during a load, because seekWhenPlaying reads the raw text.
    m_transportState = transportState;
    if (m_loading)
        return; // the load decides its own state until it returns
    const std::optional<SessionState> mapped = mapTransportState(transportState, m_played);
    // From now on TRANSITIONING maps to buffering, until the next load resets the flag.
    if (mapped == SessionState::playing)
        m_played = true;
    if (mapped)
        setState(*mapped);
}

QCoro::Task<void> DlnaSession::pollOnce()
{
    QPointer<DlnaSession> self(this);
    // Polls run one after the other: the next is armed when this one ends.
    try {
        const QStringList transportWanted = names({"CurrentTransportState"});
        const auto info = co_await invoke(QStringLiteral("GetTransportInfo"), instanceOnly(),
                                          transportWanted);
        // Returning without schedulePoll() is what ends the chain of polls once the session is
        // over.
        if (!self || !m_polling)
            co_return;
        applyTransportState(info.value(QStringLiteral("CurrentTransportState")));

        const QStringList positionWanted = names({"RelTime", "AbsTime", "TrackDuration"});
        const auto position = co_await invoke(QStringLiteral("GetPositionInfo"), instanceOnly(),
                                              positionWanted);
        if (!self || !m_polling)
            co_return;
        // RelTime is preferred, with AbsTime as the fallback. RelTime "NOT_IMPLEMENTED" and
        // AbsTime "0:01:05" give 65000 ms. A zero RelTime also parses as none and leads to
        // AbsTime; if neither has a value the position is 0.
        auto at = parseDlnaTime(position.value(QStringLiteral("RelTime")));
        if (!at)
            at = parseDlnaTime(position.value(QStringLiteral("AbsTime")));
        m_position = at.value_or(std::chrono::milliseconds(0));
        m_duration = parseDlnaTime(position.value(QStringLiteral("TrackDuration")))
                         .value_or(std::chrono::milliseconds(0));
    } catch (const CastError &error) {
        if (!self || !m_polling)
            co_return;
        qCDebug(lcCast) << "DLNA poll failed:" << error.message();
        noteSilence();
    }
    // Reached after failures too, so polling goes on through short outages. If noteSilence() has
    // just ended the session, this does nothing.
    schedulePoll();
}

// Hands the address to the renderer and then starts it, in that order. A newer load or a
// disconnect raises m_loadGeneration, and the older call then throws at its next check instead of
// starting the wrong media.
QCoro::Task<void> DlnaSession::load(MediaDescription media)
{
    if (m_ended || m_state == SessionState::disconnected)
        throw sessionEnded();
    QPointer<DlnaSession> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_played = false;
    m_position = std::chrono::milliseconds(0);
    m_duration = std::chrono::milliseconds(0);
    setState(SessionState::loading);
    try {
        const SoapArguments uri = withInstance(
            {{QStringLiteral("CurrentURI"), media.url},
             {QStringLiteral("CurrentURIMetaData"), didlLiteMetadata(media)}});
        co_await command(QStringLiteral("SetAVTransportURI"), uri);
        if (!self)
            co_return;
        // Set as soon as the renderer has accepted the address, before the checks that may throw,
        // so that a later disconnect knows there is something to stop.
        m_loadedMedia = true;
        if (generation != m_loadGeneration || m_ended)
            throw sessionEnded();
        co_await command(QStringLiteral("Play"), playArguments());
        if (!self)
            co_return;
        if (generation != m_loadGeneration || m_ended)
            throw sessionEnded();
    } catch (const CastError &) {
        // A load that was overtaken leaves m_loading alone, because the flag now belongs to the
        // newer one. An ended session keeps its disconnected state rather than turning idle.
        if (self && generation == m_loadGeneration) {
            m_loading = false;
            if (!m_ended)
                setState(SessionState::idle);
        }
        throw;
    }
    // The state is still loading here; from now on poll answers move it to playing or whatever the
    // renderer reports.
    m_loading = false;
    // Not awaited, so load() returns at once while the seek waits on its own.
    if (media.startPosition && media.startPosition->count() > 0)
        seekWhenPlaying(*media.startPosition, generation);
}

// Sends the start position once the renderer is reported playing or paused. It tries Seek a single
// time and gives up quietly when startSeekWait has passed, or when the session ends or another
// load begins.
QCoro::Task<void> DlnaSession::seekWhenPlaying(std::chrono::milliseconds position, quint64 loadGeneration)
{
    QPointer<DlnaSession> self(this);
    const qint64 deadline = Clock::instance().elapsedMs() + m_options.startSeekWait.count();
    while (Clock::instance().elapsedMs() < deadline) {
        const bool waited = co_await delay(this, int(m_options.pollInterval.count()));
        if (!waited || !self)
            co_return;
        if (m_ended || loadGeneration != m_loadGeneration)
            co_return;
        const QString s = m_transportState.toUpper();
        if (s != QLatin1String("PLAYING") && s != QLatin1String("PAUSED_PLAYBACK"))
            continue;
        try {
            co_await command(QStringLiteral("Seek"), seekArguments(position));
        } catch (const CastError &error) {
            // Playback runs from the start; the resume point is a convenience.
            if (self)
                qCInfo(lcCast) << "DLNA start position not applied:" << error.message();
        }
        co_return;
    }
}

// This and the three commands below only send their action. The session state and position follow
// with the polls, not with the return of the call.
QCoro::Task<void> DlnaSession::play()
{
    co_await command(QStringLiteral("Play"), playArguments());
}

QCoro::Task<void> DlnaSession::pause()
{
    co_await command(QStringLiteral("Pause"), instanceOnly());
}

QCoro::Task<void> DlnaSession::seek(std::chrono::milliseconds position)
{
    co_await command(QStringLiteral("Seek"), seekArguments(position));
}

QCoro::Task<void> DlnaSession::stop()
{
    co_await command(QStringLiteral("Stop"), instanceOnly());
}

QCoro::Task<void> DlnaSession::disconnectFromDevice()
{
    if (m_ended) {
        setState(SessionState::disconnected);
        co_return;
    }
    QPointer<DlnaSession> self(this);
    // Decided before end() overwrites m_state. If this session loaded nothing, no Stop is sent and
    // whatever else the renderer is playing goes on.
    const bool stopRenderer = m_loadedMedia && m_state != SessionState::connecting;
    ++m_loadGeneration; // a load in flight gives up
    // Listeners see the session as disconnected before the Stop goes out, so they do not wait for
    // the network.
    end();
    if (!stopRenderer)
        co_return;
    // Ending the session ends playback on the renderer; a renderer that does
    // not answer is gone anyway, so failures are only logged.
    try {
        co_await invoke(QStringLiteral("Stop"), instanceOnly());
    } catch (const CastError &error) {
        if (self)
            qCDebug(lcCast) << "DLNA stop on disconnect failed:" << error.message();
    }
}

} // namespace telvora::cast::dlna
