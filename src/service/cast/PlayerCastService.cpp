#include "service/cast/PlayerCastService.h"

#include "core/Clock.h"
#include "core/Completion.h"
#include "platform/cast/CastAddress.h"
#include "platform/cast/DefaultCastLibrary.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace telvora {

namespace {

const QString kDlnaLabel = QStringLiteral("DLNA/UPnP");
const QString kControlUrlKey = QStringLiteral("avTransportControlUrl");
const QString kPositionOrigin = QStringLiteral("DLNA GetPositionInfo");

QString controlUrlOf(const CastDeviceModel &device)
{
    return device.device.metadata.value(kControlUrlKey).toString().trimmed();
}

QString errorTextOf(const std::exception &error)
{
    if (const auto *cast = dynamic_cast<const cast::CastError *>(&error))
        return cast->message();
    return QString::fromUtf8(error.what());
}

} // namespace

CastSessionStatusStream::CastSessionStatusStream(cast::CastSession *session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    connect(session, &cast::CastSession::stateChanged, this,
            [this](cast::SessionState state) { Q_EMIT statusChanged(castSessionStatusFor(state)); });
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
    if (m_library)
        m_library->setParent(this);
}

PlayerCastService::~PlayerCastService() = default;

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

std::optional<QString> PlayerCastService::_extractXmlValue(const QString &xml, const QString &tag)
{
    if (tag.isEmpty())
        return std::nullopt;
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = xml.indexOf(open, from);
        if (start < 0)
            return std::nullopt;
        const qsizetype textStart = start + open.size();
        // The text runs to the next "<", which must be the closing tag.
        const qsizetype next = xml.indexOf(QLatin1Char('<'), textStart);
        if (next < 0)
            return std::nullopt;
        if (QStringView(xml).mid(next).startsWith(close))
            return xml.mid(textStart, next - textStart).trimmed();
        from = next;
    }
}

std::optional<std::chrono::seconds> PlayerCastService::_parseDlnaDuration(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || *text == QLatin1String("NOT_IMPLEMENTED")
        || *text == QLatin1String("00:00:00") || *text == QLatin1String("0:00:00"))
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() < 3)
        return std::nullopt;
    // A part that is not a whole number counts as 0.
    auto whole = [](QStringView part) -> qint64 {
        const QStringView t = part.trimmed();
        if (t.isEmpty() || t.size() > 9)
            return 0;
        for (QChar c : t) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
        }
        return t.toLongLong();
    };
    const qint64 hours = whole(parts.at(0));
    const qint64 minutes = whole(parts.at(1));
    const QString &secondsPart = parts.at(2);
    const qsizetype dot = secondsPart.indexOf(QLatin1Char('.'));
    const qint64 seconds = whole(dot >= 0 ? QStringView(secondsPart).first(dot) : QStringView(secondsPart));
    return std::chrono::seconds(hours * 3600 + minutes * 60 + seconds);
}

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

QByteArray PlayerCastService::_avTransportBody(const QString &action)
{
    return QStringLiteral("<?xml version=\"1.0\"?>"
                          "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<s:Body><u:%1 xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                          "<InstanceID>0</InstanceID></u:%1></s:Body></s:Envelope>")
        .arg(action)
        .toUtf8();
}

QCoro::Task<QList<CastDeviceModel>> PlayerCastService::discoverDevices()
{
    QList<CastDeviceModel> kept;
    if (!m_library || m_library->isDisposed())
        co_return kept;
    QPointer<PlayerCastService> self(this);
    QPointer<cast::CastLibraryService> library = m_library;

    // Everything this scan listens to hangs off `scan`; deleting it ends the
    // subscription, and the service's destruction ends the wait.
    Completion done;
    QPointer<QObject> scan = new QObject(this);
    QObject::connect(library, &cast::CastLibraryService::devicesChanged, scan,
                     [&kept](const QList<cast::CastDevice> &devices) { kept = _deviceModels(devices); });
    QObject::connect(library, &cast::CastLibraryService::discoveryFailed, scan,
                     [done]() mutable { done.complete(); });
    QObject::connect(library, &cast::CastLibraryService::discoveryStopped, scan,
                     [done]() mutable { done.complete(); });
    QObject::connect(scan, &QObject::destroyed, [done]() mutable { done.complete(); });
    ClockTimer *window = Clock::instance().createTimer(scan);
    window->setSingleShot(true);
    QObject::connect(window, &ClockTimer::timeout, scan, [done]() mutable { done.complete(); });
    window->start(int(m_options.discoveryWindow.count()));

    library->startDiscovery();
    co_await done;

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
    if (!self || !session)
        throw cast::CastError(QStringLiteral("Sessao de cast encerrada"));

    cast::MediaDescription media;
    media.url = streamUrl;
    media.type = _inferMediaType(streamUrl);
    media.title = title;
    media.imageUrl = imageUrl;
    if (startPosition.count() != 0)
        media.startPosition = startPosition;
    co_await session->load(std::move(media));
}

QCoro::Task<void> PlayerCastService::disconnect()
{
    if (m_library)
        co_await m_library->disconnectActive();
}

std::unique_ptr<CastSessionStatusStream> PlayerCastService::activeSessionStatusStream()
{
    cast::CastSession *session = m_library ? m_library->activeSession() : nullptr;
    if (!session)
        return nullptr;
    return std::make_unique<CastSessionStatusStream>(session);
}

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
    if (control.isEmpty())
        co_return true;
    QString answer;
    try {
        answer = co_await _sendDlnaAvTransport(QStringLiteral("GetTransportInfo"),
                                               _avTransportBody(QStringLiteral("GetTransportInfo")), control,
                                               device.address);
    } catch (const std::exception &) {
        co_return false;
    }
    const QString state =
        _extractXmlValue(answer, QStringLiteral("CurrentTransportState")).value_or(QString()).toUpper();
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
        const QString transport = co_await _sendDlnaAvTransport(
            QStringLiteral("GetTransportInfo"), _avTransportBody(QStringLiteral("GetTransportInfo")), control,
            device.address);
        const QString state = _extractXmlValue(transport, QStringLiteral("CurrentTransportState"))
                                  .value_or(QStringLiteral("desconhecido"));

        const QString position = co_await _sendDlnaAvTransport(
            QStringLiteral("GetPositionInfo"), _avTransportBody(QStringLiteral("GetPositionInfo")), control,
            device.address);
        std::optional<QString> at = _extractXmlValue(position, QStringLiteral("RelTime"));
        if (!at)
            at = _extractXmlValue(position, QStringLiteral("AbsTime"));
        const auto remotePosition = _parseDlnaDuration(at);
        const auto remoteDuration = _parseDlnaDuration(
            _extractXmlValue(position, QStringLiteral("TrackDuration")));

        reading.remoteState = state;
        if (remotePosition)
            reading.remotePosition = *remotePosition;
        if (remoteDuration)
            reading.remoteDuration = *remoteDuration;
        reading.progressReadable = remotePosition.has_value() || remoteDuration.has_value();
    } catch (const std::exception &error) {
        reading.remoteState = QStringLiteral("falha na leitura");
        reading.remotePosition.reset();
        reading.remoteDuration.reset();
        reading.progressReadable = false;
        reading.failure = errorTextOf(error);
    }
    reading.checkedAt = Clock::instance().now();
    co_return reading;
}

QCoro::Task<QString> PlayerCastService::_sendDlnaAvTransport(QString action, QByteArray body,
                                                             QString controlUrl, QString deviceAddress)
{
    const QUrl url(controlUrl, QUrl::StrictMode);
    // A renderer may only make the client talk to the address it answered from.
    if (!cast::isHttpUrlOnHost(url, deviceAddress))
        throw cast::CastError(QStringLiteral("Endereco AVTransport fora do dispositivo"));

    cast::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {
        {"content-type", "text/xml; charset=\"utf-8\""},
        {"SOAPACTION", "\"urn:schemas-upnp-org:service:AVTransport:1#" + action.toUtf8() + '"'},
    };
    request.body = std::move(body);

    // Each request has its own connection (the exchange), closed at its end.
    const cast::HttpResponse response = co_await cast::sendHttpRequest(this, std::move(request),
                                                                       m_options.avTransportLimits);
    if (response.status > 399)
        throw cast::CastError(QStringLiteral("HTTP %1").arg(response.status));
    QStringDecoder decoder(QStringDecoder::System);
    co_return decoder.decode(response.body);
}

QCoro::Task<void> PlayerCastService::dispose()
{
    if (m_library)
        co_await m_library->dispose();
}

} // namespace telvora
