/*
 * Splits reply errors in two: those that merely mirror a received HTTP status, and those that mean
 * no usable answer came. Callers ask isHttpStatusError() first and hand only the remaining errors
 * to throwReplyFailure().
 */
#include "service/api/ReplyFailure.h"

#include "service/api/ApiHandler.h"

namespace telvora {

bool isHttpStatusError(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ProtocolInvalidOperationError:     // 400
    case QNetworkReply::AuthenticationRequiredError:       // 401
    case QNetworkReply::ContentAccessDenied:               // 403
    case QNetworkReply::ContentNotFoundError:              // 404
    case QNetworkReply::ContentOperationNotPermittedError: // 405
    case QNetworkReply::ProxyAuthenticationRequiredError:  // 407
    case QNetworkReply::ContentConflictError:              // 409
    case QNetworkReply::ContentGoneError:                  // 410
    // Qt's catch-all for client errors without a code of their own: 422 ends up here, as 502 does
    // in UnknownServerError.
    case QNetworkReply::UnknownContentError:               // other 4xx
    case QNetworkReply::InternalServerError:               // 500
    case QNetworkReply::OperationNotImplementedError:      // 501
    case QNetworkReply::ServiceUnavailableError:           // 503
    case QNetworkReply::UnknownServerError:                // other 5xx
        return true;
    // NoError gives false as well, so a false result alone does not mean that the call failed.
    default: return false;
    }
}

void throwReplyFailure(QNetworkReply::NetworkError code, const QString &text)
{
    const std::string what = text.toStdString();
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    // A time-out reported by Qt itself counts as a connection failure here; the limits kept by
    // ReplyWatch raise GatewayTimeoutError in ApiService::post instead.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError: throw GatewaySocketError(what);
    // NoError would also end here, since this function must not return: call it only with a real
    // error.
    default: throw std::runtime_error(what);
    }
}

} // namespace telvora
