#pragma once

#include "core/Http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace telvora::standin {

// A failure that a handler (or one of the Request readers) reports: answered
// as the error envelope {"status":"error","message":<message>,"dados":null}
// with `httpStatus`. Messages are the user-facing Portuguese texts.
class RequestError : public std::exception
{
public:
    RequestError(int httpStatus, QString message);
    int httpStatus() const { return m_status; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_status;
    QString m_message;
    QByteArray m_utf8;
};

// The gateway's answer envelope: status, message and the `dados` object.
struct Reply {
    int httpStatus = 200;
    bool ok = true;
    QString message;
    std::optional<QJsonObject> dados; // none is written as null

    // {"status":"success","message":message,"dados":dados}, HTTP 200.
    static Reply success(QJsonObject dados = {}, QString message = QStringLiteral("OK"));
    // {"status":"error","message":message,"dados":null}.
    static Reply error(int httpStatus, QString message);

    // The envelope as compact JSON with its keys in the order status,
    // message, dados.
    QByteArray body() const;
    HttpResponse toHttp() const;
};

} // namespace telvora::standin
