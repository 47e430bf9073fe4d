/*
 * Builds the JSON envelope for gateway answers: success() and error() fill a Reply, body() turns
 * it into text, and toHttp() wraps that text with its status for the HTTP side.
 */
#include "core/Reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace telvora::standin {

RequestError::RequestError(int httpStatus, QString message)
    : m_status(httpStatus)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

Reply Reply::success(QJsonObject dados, QString message)
{
    Reply r;
    r.message = std::move(message);
    r.dados = std::move(dados);
    return r;
}

Reply Reply::error(int httpStatus, QString message)
{
    Reply r;
    r.httpStatus = httpStatus;
    r.ok = false;
    r.message = std::move(message);
    return r;
}

namespace {
QByteArray jsonText(const QString &text)
{
    // A one-element array is the simplest way to get QJsonDocument's string
    // escaping; strip the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The text a"b serializes as ["a\"b"], 8 characters; taking 6 from index 1 leaves "a\"b" with
    // its quotes.
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray Reply::body() const
{
    QByteArray out = "{\"status\":";
    out += ok ? "\"success\"" : "\"error\"";
    out += ",\"message\":";
    out += jsonText(message);
    out += ",\"dados\":";
    // success() without data sets an empty object, written as {}; only an unset optional, as
    // error() leaves it, becomes null.
    out += dados ? QJsonDocument(*dados).toJson(QJsonDocument::Compact) : QByteArray("null");
    out += '}';
    return out;
}

HttpResponse Reply::toHttp() const
{
    return HttpResponse::bytes(httpStatus, body(), "application/json; charset=utf-8");
}

} // namespace telvora::standin
