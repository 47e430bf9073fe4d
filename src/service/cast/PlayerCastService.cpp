/*
 * Links a player screen to cast receivers through the casting library and, for DLNA renderers,
 * through SOAP requests of its own. Scanning collects the library's device signals until a time
 * window or a signal ends the wait, while starting a cast connects first and then loads the media.
 * The liveness check and the playback reading both begin at the library's active session; for a
 * DLNA device they go on to ask the renderer itself, using the control address in the device's
 * metadata. The library pointer is guarded, because the library can be deleted while callers still
 * hold the service.
 */
#include "service/cast/PlayerCastService.h"

#include "core/Clock.h"
#include "core/Completion.h"
#include "platform/cast/CastAddress.h"
#include "platform/cast/DefaultCastLibrary.h"
#include "platform/cast/XmlText.h"
#include "platform/cast/dlna/AvTransport.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace telvora {

namespace {

const QString kDlnaLabel = QStringLiteral("DLNA/UPnP");
const QString kControlUrlKey = QStringLiteral("avTransportControlUrl");
// Stands as the origin of each DLNA reading that has a control address, even when the request
// before the position request is the one that fails.
const QString kPositionOrigin = QStringLiteral("DLNA GetPositionInfo");
const QString kGetTransportInfo = QStringLiteral("GetTransportInfo");
const QString kGetPositionInfo = QStringLiteral("GetPositionInfo");

// Missing or blank metadata comes back as an empty string, which both callers take as a device
// without AVTransport: the liveness check then answers true, and the diagnostic reports a failure.
QString controlUrlOf(const CastDeviceModel &device)
{
    return device.device.metadata.value(kControlUrlKey).toString().trimmed();
}

// A DLNA time as the reading reports it: whole seconds, the fraction dropped.
std::optional<std::chrono::milliseconds> wholeSeconds(const std::optional<QString> &text)
{
    const auto time = cast::dlna::parseDlnaTime(text.value_or(QString()));
    if (!time)
        return std::nullopt;
    // The cast to seconds truncates, and the result widens back to milliseconds: 90 500 ms becomes
    // 90 s and is returned as 90 000 ms.
    return std::chrono::duration_cast<std::chrono::seconds>(*time);
}

// A CastError supplies its own message; other exceptions have only what(), whose bytes are read as
// UTF-8.
QString errorTextOf(const std::exception &error)
{
    if (const auto *cast = dynamic_cast<const cast::CastError *>(&error))
        return cast->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Only changes after construction are forwarded; the state at that moment is not replayed. With a
// null session nothing is connected, so neither signal is emitted and isEnded() is true from the
// start.
CastSessionStatusStream::CastSessionStatusStream(cast::CastSession *session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    connect(session, &cast::CastSession::stateChanged, this,
            [this](cast::SessionState state) { Q_EMIT statusChanged(castSessionStatusFor(state)); });
    // Qt clears guarded pointers before it emits destroyed, so a slot on ended() already sees
    // isEnded() return true.
    connect(session, &QObject::destroyed, this, [this] { Q_EMIT ended(); });
}

PlayerCastService::PlayerCastService(QObject *parent)
    : PlayerCastService(cast::createDefaultCastLibrary(), Options(), parent)
{
}

PlayerCastService::PlayerCastService(cast::CastLibraryService *library, Options options, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_options(options)
{
    // Parenting hands the library to the service, which deletes it along with its other children.
    if (m_library)
        m_library->setParent(this);
}

PlayerCastService::~PlayerCastService() = default;

// Judges by the path alone, so a query string does not hide the extension: "/live/a.M3U8?x=1" has
// the path "/live/a.m3u8" and gives hls. An address that does not parse strictly is tested as
// whole text, and whatever matches no known ending is treated as mp4.
cast::MediaType PlayerCastService::_inferMediaType(const QString &streamUrl)
{
    const QUrl url(streamUrl, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path().toLower() : streamUrl.toLower();
    if (path.endsWith(QLatin1String(".m3u8")))
        return cast::MediaType::hls;
    if (path.endsWith(QLatin1String(".mkv")))
        return cast::MediaType::mkv;
    if (path.endsWith(QLatin1String(".ts")) || path.endsWith(QLatin1String(".mpegts")))
        return cast::MediaType::mpegTs;
    return cast::MediaType::mp4;
}

// The sort is stable, so receivers that share a name keep the order in which the library reported
// them.
QList<CastDeviceModel> PlayerCastService::_deviceModels(const QList<cast::CastDevice> &devices)
{
    QList<CastDeviceModel> models;
    models.reserve(devices.size());
    for (const cast::CastDevice &device : devices)
        models.append(CastDeviceModel::fromDevice(device));
    // Plain code-unit order, case-sensitive: "A" before "b" before "a".
    std::stable_sort(models.begin(), models.end(),
                     [](const CastDeviceModel &a, const CastDeviceModel &b) { return a.name < b.name; });
    return models;
}

QCoro::Task<QList<CastDeviceModel>> PlayerCastService::discoverDevices()
{
    QList<CastDeviceModel> kept;
    // A disposed library may still exist as an object, so both conditions are tested before a scan
    // begins.
    if (!m_library || m_library->isDisposed())
        co_return kept;
    // The wait below can outlast the service or the library; these guarded pointers tell
    // afterwards which of them is left.
    QPointer<PlayerCastService> self(this);
    QPointer<cast::CastLibraryService> library = m_library;

    // Everything this scan listens to hangs off `scan`; deleting it ends the
    // subscription, and the service's destruction ends the wait.
    Completion done;
    QPointer<QObject> scan = new QObject(this);
    // Each signal brings a full list that replaces the former one, so the result is the last list
    // reported and not a union. The reference to the local is valid because the connection ends
    // with the scan object, before the coroutine returns.
    QObject::connect(library, &cast::CastLibraryService::devicesChanged, scan,
                     [&kept](const QList<cast::CastDevice> &devices) { kept = _deviceModels(devices); });
    QObject::connect(library, &cast::CastLibraryService::discoveryFailed, scan,
                     [done]() mutable { done.complete(); });
    QObject::connect(library, &cast::CastLibraryService::discoveryStopped, scan,
                     [done]() mutable { done.complete(); });
    // Has no context object, since it must run while the scan object itself is being destroyed.
    // This is what releases the wait when the service is deleted and takes its child along.
    QObject::connect(scan, &QObject::destroyed, [done]() mutable { done.complete(); });
    // The timer is a child of the scan object, so a scan that ends early takes its pending timeout
    // with it.
    ClockTimer *window = Clock::instance().createTimer(scan);
    window->setSingleShot(true);
    QObject::connect(window, &ClockTimer::timeout, scan, [done]() mutable { done.complete(); });
    window->start(int(m_options.discoveryWindow.count()));

    // Starts only after the connections are made, so signals emitted during the call itself are
    // received too.
    library->startDiscovery();
    co_await done;

    // Goes before stopDiscovery() so that the signals it causes no longer reach this scan's
    // handlers. If the service has already destroyed the scan object, the guarded pointer is null
    // and the delete does nothing.
    delete scan.data();
    if (self && library)
        library->stopDiscovery();
    co_return kept;
}

QCoro::Task<void> PlayerCastService::startCast(CastDeviceModel device, QString imageUrl,
                                               std::chrono::seconds startPosition, QString streamUrl,
                                               QString title)
{
    if (!m_library)
        throw cast::CastError(QStringLiteral("Servico de cast encerrado"));
    QPointer<PlayerCastService> self(this);
    QPointer<cast::CastSession> session = co_await m_library->connectTo(device.device);
    // Connecting suspends, and in the meantime the screen may have closed or the session may have
    // gone; the media must not be loaded then.
    if (!self || !session)
        throw cast::CastError(QStringLiteral("Sessao de cast encerrada"));

    cast::MediaDescription media;
    media.url = streamUrl;
    media.type = _inferMediaType(streamUrl);
    media.title = title;
    media.imageUrl = imageUrl;
    // A zero start leaves the field unset instead of passing an explicit position; 75 s is passed
    // on as given.
    if (startPosition.count() != 0)
        media.startPosition = startPosition;
    co_await session->load(std::move(media));
}

QCoro::Task<void> PlayerCastService::disconnect()
{
    if (m_library)
        co_await m_library->disconnectActive();
}

// The stream is created without a parent, so the returned pointer is its sole owner.
std::unique_ptr<CastSessionStatusStream> PlayerCastService::activeSessionStatusStream()
{
    cast::CastSession *session = m_library ? m_library->activeSession() : nullptr;
    if (!session)
        return nullptr;
    return std::make_unique<CastSessionStatusStream>(session);
}

// For Chromecast and AirPlay the session's state decides alone. For DLNA a session that is not
// disconnected is only the first condition, and the renderer's transport state must agree.
QCoro::Task<bool> PlayerCastService::isActiveSessionAlive(CastDeviceModel device)
{
    cast::CastSession *session = m_library ? m_library->activeSession() : nullptr;
    if (!session || session->state() == cast::SessionState::disconnected)
        co_return false;
    if (device.capability == CastCapability::dlna) {
        const bool active = co_await _isDlnaTransportActive(std::move(device));
        co_return active;
    }
    co_return true;
}

QCoro::Task<bool> PlayerCastService::_isDlnaTransportActive(CastDeviceModel device)
{
    const QString control = controlUrlOf(device);
    // Without a control address the renderer cannot be asked, so the session state already tested
    // by the caller stands.
    if (control.isEmpty())
        co_return true;
    QString answer;
    try {
        answer = co_await _sendDlnaAvTransport(kGetTransportInfo, control, device.address);
    } catch (const std::exception &) {
        // A timeout, a refused address or an HTTP error all count as not active, which keeps
        // exceptions from the caller.
        co_return false;
    }
    const QString state =
        cast::xmlElementText(answer, QStringLiteral("CurrentTransportState")).value_or(QString()).toUpper();
    // Upper-casing makes the comparison independent of case. States not named here, such as
    // PAUSED_PLAYBACK or TRANSITIONING, count as active, so a paused film keeps its session alive.
    if (state.isEmpty() || state == QLatin1String("STOPPED") || state == QLatin1String("NO_MEDIA_PRESENT")
        || state == QLatin1String("UNKNOWN"))
        co_return false;
    co_return true;
}

QCoro::Task<CastPlaybackDiagnostic> PlayerCastService::activePlaybackDiagnostic(CastDeviceModel device)
{
    cast::CastSession *session = m_library ? m_library->activeSession() : nullptr;
    if (!session) {
        CastPlaybackDiagnostic reading;
        reading.protocolLabel = QStringLiteral("nenhum");
        reading.remoteState = QStringLiteral("desconectado");
        reading.progressReadable = false;
        reading.origin = QStringLiteral("sem sessao ativa");
        reading.checkedAt = Clock::instance().now();
        co_return reading;
    }
    if (device.capability == CastCapability::dlna) {
        CastPlaybackDiagnostic diagnostic = co_await _dlnaPlaybackDiagnostic(std::move(device));
        co_return diagnostic;
    }

    const QString label = castCapabilityLabel(device.capability);
    CastPlaybackDiagnostic reading;
    reading.protocolLabel = label;
    reading.remoteState = castSessionStatusName(castSessionStatusFor(session->state()));
    reading.remotePosition = session->position();
    reading.remoteDuration = session->duration();
    // One positive value is enough: position 0 with duration 60 000 ms is readable, while 0 and 0
    // is not, although both zeros are still stored.
    reading.progressReadable = session->position().count() > 0 || session->duration().count() > 0;
    reading.origin = QStringLiteral("sessao ") + label;
    reading.checkedAt = Clock::instance().now();
    co_return reading;
}

QCoro::Task<CastPlaybackDiagnostic> PlayerCastService::_dlnaPlaybackDiagnostic(CastDeviceModel device)
{
    CastPlaybackDiagnostic reading;
    reading.protocolLabel = kDlnaLabel;
    const QString control = controlUrlOf(device);
    if (control.isEmpty()) {
        reading.remoteState = QStringLiteral("sem AVTransport");
        reading.progressReadable = false;
        reading.origin = QStringLiteral("metadata do dispositivo");
        reading.failure = QStringLiteral("AVTransport ausente");
        reading.checkedAt = Clock::instance().now();
        co_return reading;
    }

    reading.origin = kPositionOrigin;
    try {
        const QString transport = co_await _sendDlnaAvTransport(kGetTransportInfo, control, device.address);
        const QString state = cast::xmlElementText(transport, QStringLiteral("CurrentTransportState"))
                                  .value_or(QStringLiteral("desconhecido"));

        const QString position = co_await _sendDlnaAvTransport(kGetPositionInfo, control, device.address);
        // The choice between the two times goes by whether the RelTime element is present, before
        // its text is parsed.
        std::optional<QString> at = cast::xmlElementText(position, QStringLiteral("RelTime"));
        if (!at)
            at = cast::xmlElementText(position, QStringLiteral("AbsTime"));
        const auto remotePosition = wholeSeconds(at);
        const auto remoteDuration = wholeSeconds(
            cast::xmlElementText(position, QStringLiteral("TrackDuration")));

        // The reading is filled in only after both requests have succeeded, so a failed position
        // request leaves no transport state behind.
        reading.remoteState = state;
        if (remotePosition)
            reading.remotePosition = *remotePosition;
        if (remoteDuration)
            reading.remoteDuration = *remoteDuration;
        // Here a parsed time counts even when it is zero, unlike the reading taken from the
        // library's session.
        reading.progressReadable = remotePosition.has_value() || remoteDuration.has_value();
    } catch (const std::exception &error) {
        reading.remoteState = QStringLiteral("falha na leitura");
        reading.remotePosition.reset();
        reading.remoteDuration.reset();
        reading.progressReadable = false;
        reading.failure = errorTextOf(error);
    }
    // Taken after the requests, so the time marks the end of the reading on success and on failure
    // alike.
    reading.checkedAt = Clock::instance().now();
    co_return reading;
}

QCoro::Task<QString> PlayerCastService::_sendDlnaAvTransport(QString action, QString controlUrl,
                                                             QString deviceAddress)
{
    const QUrl url(controlUrl, QUrl::StrictMode);
    // A renderer may only make the client talk to the address it answered from.
    if (!cast::isHttpUrlOnHost(url, deviceAddress))
        throw cast::CastError(QStringLiteral("Endereco AVTransport fora do dispositivo"));

    // Instance 0 is the only one addressed, so a renderer's other transport instances play no part
    // in either check.
    const cast::dlna::SoapArguments arguments{{QStringLiteral("InstanceID"), QStringLiteral("0")}};
    cast::HttpRequest request = cast::dlna::avTransportRequest(url, action, arguments);

    // Each request has its own connection (the exchange), closed at its end.
    const cast::HttpResponse response = co_await cast::sendHttpRequest(this, std::move(request),
                                                                       m_options.avTransportLimits);
    // Status 399 and below goes on to be decoded, while 404 becomes a CastError reading "HTTP
    // 404". The liveness check turns that into false, and the diagnostic puts the text in its
    // failure field.
    if (response.status > 399)
        throw cast::CastError(QStringLiteral("HTTP %1").arg(response.status));
    QStringDecoder decoder(QStringDecoder::System);
    co_return decoder.decode(response.body);
}

// The library object is not deleted here, so later calls still find the pointer set; a new scan
// tests isDisposed() for this reason.
QCoro::Task<void> PlayerCastService::dispose()
{
    if (m_library)
        co_await m_library->dispose();
}

} // namespace telvora
