#pragma once

#include "platform/cast/CastTypes.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora::cast::cast_status {

// How a Chromecast session reads the JSON payloads a receiver sends: what
// the payload is, which request it answers, the receiver's applications and
// the media's status. Functions of the payload alone; every value is the
// receiver's and untrusted.

// Identifiers the receiver hands out are short; anything longer is not one.
constexpr qsizetype maxIdLength = 256;
// Ten years in milliseconds: far past any media.
constexpr qint64 maxMediaMs = 315360000000;
// A playback rate outside (0, maxPlaybackRate] is read as 1.
constexpr double maxPlaybackRate = 16;

// The payload's `type` when it is text, else empty.
QString messageType(const QJsonObject &payload);
// The receiver's words for a refused request, for the error text: its type
// and up to 80 characters of its reason.
QString refusalDetail(const QJsonObject &reply);
// The request the payload answers: `requestId` when it is a number; none
// when absent, null or of another type.
std::optional<qint64> requestId(const QJsonObject &payload);

struct Application {
    QString transportId;
    QString sessionId;

    bool operator==(const Application &) const = default;
};

struct AppLookup {
    bool readable = false; // a well-formed receiver status
    std::optional<Application> app;

    bool operator==(const AppLookup &) const = default;
};

// The application `appId` in a RECEIVER_STATUS payload, when it runs. An
// unreadable status (wrong types, an entry for the application without its
// identifiers or with overlong ones) is reported as such, so it is ignored
// rather than taken for "not running".
AppLookup findApplication(const QJsonObject &payload, const QString &appId);

// Seconds as the receiver sends them, as milliseconds within [0, maxMediaMs];
// none for none or a value that is not finite.
std::optional<qint64> secondsToMs(std::optional<double> seconds);

// What a MEDIA_STATUS payload says about the first media it lists.
struct MediaStatus {
    bool noMedia = false; // an empty list: nothing is loaded any more
    std::optional<qint64> mediaSessionId;
    std::optional<qint64> positionMs;
    std::optional<qint64> durationMs;
    double playbackRate = 1.0;               // within (0, maxPlaybackRate]
    std::optional<SessionState> playerState; // none for a state not known here

    bool operator==(const MediaStatus &) const = default;
};
// None when the payload says nothing reliable: no list under `status`, a
// first entry that is no object, or mistyped fields.
std::optional<MediaStatus> readMediaStatus(const QJsonObject &payload);

} // namespace telvora::cast::cast_status
