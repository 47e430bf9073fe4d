#pragma once

#include "service/api/ApiException.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <stdexcept>

namespace telvora {

Q_DECLARE_LOGGING_CATEGORY(lcApi)

// Failures raised inside a gateway call before ApiHandler::processCatch turns
// them into an ApiException kind. Anything else that a call throws (a TLS or
// protocol failure) counts as unmapped.

// The connection could not be made or broke: refused, unreachable, failed
// name look-up, connect time-out, closed by the peer.
class GatewaySocketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The answer did not begin within the call's time-out, or its body stopped
// arriving for longer than the call allows.
class GatewayTimeoutError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Text that cannot be decoded: JSON, strict UTF-8, an unparsable address, or
// an answer too large to be read at all.
class GatewayFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Validation of the gateway's envelope and mapping of every failure of a call
// to the ApiException kinds users see. Stateless; every diagnostic line goes
// to the "telvora.api" category as "[API][<endpoint>] <text>" and never
// carries a parameter, header, token, password or the answer's body.
class ApiHandler
{
public:
    ApiHandler() = delete;

    // Longest server message shown to the user, in UTF-16 units.
    static constexpr qsizetype maxShownMessageLength = 500;

    // Judges one answer: the HTTP status first, then the envelope. Returns
    // `dados` (empty when absent or null) or throws: an ApiException kind
    // (a `status` that is not text is a contract failure), GatewayFormatError
    // for undecodable JSON.
    static QJsonObject validateGatewayResponse(const QString &body, const QString &endpoint, int statusCode);
    // The same for the raw bytes of an answer: the status rules that ignore
    // the body come before the strict UTF-8 decoding, so a 404 or 500 with
    // undecodable bytes is still judged by its status.
    static QJsonObject validateRawGatewayResponse(const QByteArray &body, const QString &endpoint,
                                                  int statusCode);

    // The ApiException (of its proper kind) to raise for an error caught
    // inside a call. An ApiException comes back unchanged. `stackTrace` tells
    // where the error arose; it is written only for unmapped errors.
    static std::exception_ptr processCatch(std::exception_ptr error, const QString &stackTrace,
                                           const QString &endpoint);

    // The text to show for a server message: on one line without control,
    // direction-override or direction-mark characters, trimmed, at most
    // maxShownMessageLength long; a neutral text when empty or when it looks
    // technical (SQL, stack traces).
    static QString _sanitizeGatewayMessage(const QString &endpoint, const QString &message);

    // Decodes JSON text; any JSON value, scalars included, is accepted.
    // Throws GatewayFormatError (after logging it) on malformed text.
    static QJsonValue _decodeJson(const QString &endpoint, const QString &body);

    // Strict UTF-8: malformed or truncated sequences throw GatewayFormatError,
    // nothing is replaced.
    static QString decodeUtf8Strict(const QByteArray &bytes);

    static void _debug(const QString &endpoint, const QString &text);
};

} // namespace telvora
