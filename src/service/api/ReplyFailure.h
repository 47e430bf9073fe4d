#pragma once

#include <QNetworkReply>
#include <QString>

namespace telvora {

// True for the reply errors that Qt derives from an HTTP status it received
// (404 -> ContentNotFoundError, 400 -> ProtocolInvalidOperationError, ...):
// the answer itself is there and the gateway judges its status and body.
bool isHttpStatusError(QNetworkReply::NetworkError code);

// Throws the error of a call whose reply ended without a usable answer: a
// connection-level failure (refused, closed, unreachable, failed name
// look-up, proxy unreachable) as GatewaySocketError, anything else (TLS,
// protocol, cancellation) as an unmapped std::runtime_error. `text` is the
// reply's own error text.
[[noreturn]] void throwReplyFailure(QNetworkReply::NetworkError code, const QString &text);

} // namespace telvora
