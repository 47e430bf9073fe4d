/*
 * Gives the request its lookups for headers, origin and form values, and builds the three kinds of
 * response: bytes in memory, a file on disk, or a body generated while it is sent. The builders
 * fill in only what their kind needs and leave the other fields, such as the pauses, at their
 * defaults for the caller to change.
 */
#include "core/Http.h"

namespace telvora::standin {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated; an absent header and one sent empty look the
    // same to the caller.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpRequest::origin() const
{
    // Always the loopback address the server is bound to, never the Host
    // header, so that a client cannot make the stand-in hand out addresses
    // of another host.
    return QStringLiteral("http://127.0.0.1:%1").arg(localPort);
}

std::optional<QString> HttpRequest::formValue(const QString &key) const
{
    const QByteArray wanted = key.toUtf8();
    // Splitting comes before decoding, so an escaped %26 inside a value does not end the pair.
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            // "+" must be replaced before the escapes are decoded: a+b%2Bc gives "a b+c", while
            // the other order would turn the escaped plus into a space too.
            part.replace('+', ' ');
            return QByteArray::fromPercentEncoding(part);
        };
        // A pair without "=" is all key, so "flag" is found with an empty value rather than
        // reported as absent. Only the first "=" separates: a=b=c gives "b=c".
        if (decode(pair.left(equals < 0 ? pair.size() : equals)) != wanted)
            continue;
        return QString::fromUtf8(equals < 0 ? QByteArray() : decode(pair.mid(equals + 1)));
    }
    return std::nullopt;
}

HttpResponse HttpResponse::bytes(int status, QByteArray body, QByteArray contentType)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

HttpResponse HttpResponse::file(QString path, QByteArray contentType)
{
    HttpResponse r;
    r.filePath = std::move(path);
    r.contentType = std::move(contentType);
    return r;
}

// The function is called after this returns, while the body is being sent, so whatever it captures
// must live that long.
HttpResponse HttpResponse::generated(qint64 length, std::function<QByteArray(qint64, qint64)> stream,
                                     QByteArray contentType)
{
    HttpResponse r;
    r.stream = std::move(stream);
    r.streamLength = length;
    r.contentType = std::move(contentType);
    return r;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace telvora::standin
