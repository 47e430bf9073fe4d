/*
 * Turns the JSON payloads of a receiver into plain values, keeping no state between calls. Fields
 * are read through JsonReader, and a ParseError from it is caught in the function that built the
 * reader and becomes an empty or unreadable result. That lets a caller tell a payload that says
 * nothing usable from one that reports no application or no media. Times pass through secondsToMs,
 * so positions and durations leave here already bounded.
 */
#include "platform/cast/chromecast/ChromecastStatus.h"

#include "model/JsonReader.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace telvora::cast::cast_status {

QString messageType(const QJsonObject &payload)
{
    const QJsonValue type = payload.value(QStringLiteral("type"));
    return type.isString() ? type.toString() : QString();
}

// A type of LOAD_FAILED with the reason BUSY gives "LOAD_FAILED (BUSY)"; a missing, empty or
// non-text reason leaves the type alone.
QString refusalDetail(const QJsonObject &reply)
{
    QString detail = messageType(reply);
    const QJsonValue reason = reply.value(QStringLiteral("reason"));
    if (reason.isString() && !reason.toString().isEmpty())
        detail += QStringLiteral(" (") + reason.toString().left(80) + QLatin1Char(')');
    return detail;
}

std::optional<qint64> requestId(const QJsonObject &payload)
{
    try {
        return JsonReader(payload, QStringLiteral("cast message")).optionalInt(QStringLiteral("requestId"));
    } catch (const ParseError &) {
        return std::nullopt;
    }
}

AppLookup findApplication(const QJsonObject &payload, const QString &appId)
{
    try {
        const JsonReader root(payload, QStringLiteral("RECEIVER_STATUS"));
        const auto status = root.optionalObject(QStringLiteral("status"));
        // No status object means unreadable, which differs from a status that lists no matching
        // application.
        if (!status)
            return {};
        const JsonReader statusReader(*status, QStringLiteral("RECEIVER_STATUS.status"));
        for (const QJsonValue &value : statusReader.arrayOr(QStringLiteral("applications"))) {
            // One malformed entry ahead of the match makes the whole status unreadable. Entries
            // after the match are not looked at.
            if (!value.isObject())
                return {};
            const JsonReader app(value.toObject(), QStringLiteral("application"));
            if (app.stringOr(QStringLiteral("appId")) != appId)
                continue;
            Application found{app.stringOr(QStringLiteral("transportId")),
                              app.stringOr(QStringLiteral("sessionId"))};
            // An identifier of 256 characters still passes, one of 257 does not. A bad entry ends
            // the search even if a later one has the same appId.
            if (found.transportId.isEmpty() || found.sessionId.isEmpty()
                || found.transportId.size() > maxIdLength || found.sessionId.size() > maxIdLength)
                return {};
            return {true, found};
        }
        // The list was read to its end without a match, so the application is known not to run.
        return {true, std::nullopt};
    } catch (const ParseError &) {
        return {};
    }
}

// 12.5 becomes 12500, -3 becomes 0 and 1e300 becomes maxMediaMs; fractions of a millisecond are
// cut off. NaN has to be refused first because std::clamp would pass it through.
std::optional<qint64> secondsToMs(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    // Clamped before the conversion: a double past qint64 does not convert.
    const double ms = std::clamp(*seconds * 1000.0, 0.0, static_cast<double>(maxMediaMs));
    return static_cast<qint64>(ms);
}

std::optional<MediaStatus> readMediaStatus(const QJsonObject &payload)
{
    const QJsonValue statusValue = payload.value(QStringLiteral("status"));
    if (!statusValue.isArray())
        return std::nullopt;
    const QJsonArray statuses = statusValue.toArray();
    MediaStatus read;
    // An empty list is a definite answer, so it returns a value with noMedia set instead of none.
    if (statuses.isEmpty()) {
        read.noMedia = true;
        return read;
    }
    if (!statuses.first().isObject())
        return std::nullopt;
    try {
        const JsonReader status(statuses.first().toObject(), QStringLiteral("MEDIA_STATUS"));
        read.mediaSessionId = status.optionalInt(QStringLiteral("mediaSessionId"));
        const QString playerState = status.stringOr(QStringLiteral("playerState"));
        read.positionMs = secondsToMs(status.optionalDouble(QStringLiteral("currentTime")));
        const double rate = status.doubleOr(QStringLiteral("playbackRate"), 1.0);
        if (const auto media = status.optionalObject(QStringLiteral("media")))
            read.durationMs = secondsToMs(JsonReader(*media, QStringLiteral("MEDIA_STATUS.media"))
                                              .optionalDouble(QStringLiteral("duration")));
        // Rates of 0, -1 or 16.5 all become 1.0, while 16 is kept.
        read.playbackRate = std::isfinite(rate) && rate > 0 && rate <= maxPlaybackRate ? rate : 1.0;

        // An unknown state leaves playerState empty, yet the other fields are still returned.
        if (playerState == QLatin1String("PLAYING"))
            read.playerState = SessionState::playing;
        else if (playerState == QLatin1String("PAUSED"))
            read.playerState = SessionState::paused;
        else if (playerState == QLatin1String("BUFFERING"))
            read.playerState = SessionState::buffering;
        else if (playerState == QLatin1String("IDLE"))
            read.playerState = SessionState::idle;
        else if (playerState == QLatin1String("LOADING"))
            read.playerState = SessionState::loading;
        return read;
    } catch (const ParseError &) {
        // A status with mistyped fields says nothing reliable.
        return std::nullopt;
    }
}

} // namespace telvora::cast::cast_status
