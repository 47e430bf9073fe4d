#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/Failure.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

// The casting library: discovery of receivers on the local network and
// sessions that play a stream on one of them. Everything runs on the Qt event
// loop of the UI thread; nothing here starts a thread.
namespace telvora::cast {

enum class CastProtocol { chromecast, dlna, airplay };

enum class SessionState { connecting, connected, loading, playing, paused, buffering, idle, disconnected };

QString sessionStateName(SessionState state);

// A receiver found on the network. `metadata` carries protocol extras; a DLNA
// renderer keeps its absolute AVTransport control address under
// "avTransportControlUrl".
struct CastDevice {
    QString id;
    QString name;
    CastProtocol protocol = CastProtocol::chromecast;
    QString address; // IP address as text
    quint16 port = 0;
    QVariantMap metadata;

    bool operator==(const CastDevice &other) const = default;
};

enum class MediaType { hls, mkv, mpegTs, mp4 };

struct MediaDescription {
    QString url;
    MediaType type = MediaType::mp4;
    QString title;
    QString imageUrl;
    std::optional<std::chrono::seconds> startPosition;
};

// A failure of connecting, loading or controlling a session: the receiver
// could not be reached or would not do what was asked.
class CastError : public TypedError
{
public:
    explicit CastError(QString message)
        : TypedError(Failure::Kind::connection, std::move(message))
    {
    }
};

// One session with one receiver. Created by CastLibraryService::connectTo and
// owned by it. disconnectFromDevice() never throws and always ends in
// `disconnected`; a receiver that vanishes also ends the session there.
class CastSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CastSession() override;

    virtual const CastDevice &device() const = 0;
    virtual SessionState state() const = 0;
    virtual std::chrono::milliseconds position() const = 0; // 0 when unknown
    virtual std::chrono::milliseconds duration() const = 0; // 0 when unknown

    // Throws CastError on failure.
    virtual QCoro::Task<void> connectToDevice() = 0;
    virtual QCoro::Task<void> load(MediaDescription media) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Never throws.
    virtual QCoro::Task<void> disconnectFromDevice() = 0;

Q_SIGNALS:
    void stateChanged(telvora::cast::SessionState state);
};

// One way of finding receivers (mDNS for Chromecast, SSDP for DLNA).
// While started it emits the complete list of what it has found so far.
class DiscoveryProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DiscoveryProvider() override;

    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void devicesChanged(const QList<telvora::cast::CastDevice> &devices);
    void failed(const QString &reason);
};

} // namespace telvora::cast
