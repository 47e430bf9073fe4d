// The JSON payloads a Chromecast receiver sends a session: the message type,
// the request answered, the applications of a receiver status and the media
// status. Reading is deterministic and every value handed on stays within
// the bounds the session counts with.

#include "FuzzSupport.h"

#include "platform/cast/chromecast/ChromecastStatus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

using namespace telvora::cast;
using namespace telvora::cast::cast_status;

namespace {

const QString mediaReceiver = QStringLiteral("CC1AD845");

// An absent value passes, and both bounds are inclusive, so 0 and maxMediaMs themselves are
// accepted. `what` is the text reported on failure, which tells the callers apart.
void checkPosition(const std::optional<qint64> &ms, const char *what)
{
    FUZZ_CHECK(!ms || (*ms >= 0 && *ms <= maxMediaMs), what);
}

void check(const QJsonObject &payload)
{
    const QString type = messageType(payload);
    // toString() gives an empty string for a missing or non-string "type", so a non-empty result
    // must be that JSON string exactly, neither trimmed nor changed in case.
    FUZZ_CHECK(type.isEmpty() || payload.value(QStringLiteral("type")).toString() == type,
               "a type the payload does not carry");
    const QString detail = refusalDetail(payload);
    // The detail begins with the type and adds at most 83 UTF-16 units: a type of 10 allows 93 in
    // all. With an empty type the prefix test always holds and only the length counts.
    FUZZ_CHECK(detail.startsWith(type) && detail.size() <= type.size() + 83, "a refusal detail too long");

    const std::optional<qint64> id = requestId(payload);
    // This holds one way only: an id needs a JSON number, so the string "7" must give none, but a
    // number may still be refused.
    FUZZ_CHECK(!id || payload.value(QStringLiteral("requestId")).isDouble(), "a request id from no number");

    const AppLookup lookup = findApplication(payload, mediaReceiver);
    FUZZ_CHECK(findApplication(payload, mediaReceiver) == lookup,
               "the same status read twice gave two lookups");
    // A readable status without the application is a normal result; only an application together
    // with an unreadable status breaks the rule.
    FUZZ_CHECK(lookup.readable || !lookup.app, "an application from an unreadable status");
    if (lookup.app) {
        FUZZ_CHECK(!lookup.app->transportId.isEmpty() && lookup.app->transportId.size() <= maxIdLength
                       && !lookup.app->sessionId.isEmpty() && lookup.app->sessionId.size() <= maxIdLength,
                   "an application's identifiers empty or too long");
    }

    const std::optional<MediaStatus> media = readMediaStatus(payload);
    FUZZ_CHECK(readMediaStatus(payload) == media, "the same status read twice gave two media statuses");
    if (!media)
        return;
    FUZZ_CHECK(payload.value(QStringLiteral("status")).isArray(), "a media status without its list");
    if (media->noMedia) {
        // Comparing with a whole MediaStatus that has only noMedia set catches any other field
        // left filled in. The range checks below are for real media, so they are skipped here.
        FUZZ_CHECK(media == MediaStatus{.noMedia = true}, "an empty list that says more than no media");
        return;
    }
    checkPosition(media->positionMs, "a position out of range");
    checkPosition(media->durationMs, "a duration out of range");
    // Zero is excluded, and NaN fails too because every comparison with it is false.
    FUZZ_CHECK(media->playbackRate > 0 && media->playbackRate <= maxPlaybackRate, "a rate out of range");
    FUZZ_CHECK(media->playerState != SessionState::connecting && media->playerState != SessionState::connected
                   && media->playerState != SessionState::disconnected,
               "a player state no receiver reports");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    telvora::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(telvora::fuzz::bytes(data, size), &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    if (doc.isObject()) {
        check(doc.object());
    } else {
        // One input can hold several payloads, each checked on its own. Elements that are not
        // objects are skipped: [{}, 5] runs check() once.
        for (const QJsonValue &element : doc.array()) {
            if (element.isObject())
                check(element.toObject());
        }
    }

    // Any number as the seconds of a position.
    if (size >= sizeof(double)) {
        double seconds = 0;
        // Copied rather than read through a cast pointer, since the input bytes need not be
        // aligned for a double.
        std::memcpy(&seconds, data, sizeof seconds);
        checkPosition(secondsToMs(seconds), "a position from raw seconds out of range");
    }
    return 0;
}
