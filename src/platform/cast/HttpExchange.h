#pragma once

#include "platform/cast/CastTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

namespace telvora::cast {

// Limits of one HTTP exchange with a receiver. Each phase has its own time
// limit, none of them started over by arriving data, and the exchange as a
// whole has one more; the sizes keep a misbehaving peer from filling memory.
struct HttpLimits {
    std::chrono::milliseconds connectTimeout{3000}; // until the TCP connection is open
    std::chrono::milliseconds headTimeout{3000};    // sending the request and receiving the answer head
    std::chrono::milliseconds bodyTimeout{3000};    // reading the whole answer body
    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 512 * 1024;
    std::chrono::milliseconds wholeTimeout{9000}; // from the connection attempt to the body's last byte
};

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;                  // http only
    QList<HttpHeader> headers; // written as given, after Host
    QByteArray body;
};

struct HttpResponse {
    int status = 0;
    QList<HttpHeader> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const;
};

// Why an exchange failed. The message is a short Portuguese text for the
// diagnostics; kind() lets callers and tests tell the phases apart.
class HttpError : public CastError
{
public:
    enum class Kind {
        invalidRequest,
        connectTimeout,
        headTimeout,
        bodyTimeout,
        wholeTimeout,
        tooLarge,
        malformed,
        network,
        cancelled
    };

    HttpError(Kind kind, QString message)
        : CastError(std::move(message))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One HTTP/1.1 request over its own TCP connection ("Connection: close"),
// never through a proxy; the connection is aborted when the exchange ends,
// whatever the outcome. Time-outs use the program's Clock. The exchange
// belongs to `owner`: destroying the owner ends it with Kind::cancelled.
// Throws HttpError; any status code is a result, not a failure.
QCoro::Task<HttpResponse> sendHttpRequest(QObject *owner, HttpRequest request, HttpLimits limits = {});

} // namespace telvora::cast
