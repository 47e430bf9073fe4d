#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace telvora::standin {

// One HTTP request as the stand-in received it, copied out of the socket so
// that a delayed answer can still read it.
struct HttpRequest {
    QByteArray method; // upper case: "POST", "GET", ...
    QString path;      // decoded path, without the query
    QUrlQuery query;
    // The query exactly as sent (without "?"): "+" and "%2B" stay apart,
    // which `query` does not promise. formValue() reads it.
    QByteArray rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    quint16 localPort = 0; // the port this server listens on

    // Value of a header (name compared case-insensitively); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // "http://127.0.0.1:<port>", the origin a client reached this server at.
    QString origin() const;
    // The first value of `key` in the query read as an HTML form reads it
    // (and as PHP reads $_GET): "+" is a space, then %XX escapes are
    // decoded, then UTF-8. None when the key is absent.
    std::optional<QString> formValue(const QString &key) const;
};

// What a handler answers. Either `body` or, for media and other large files,
// `filePath` (streamed from disk, with single byte ranges honoured), or a
// `stream`: a body made piece by piece while it is sent.
struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath;
    // A body of `streamLength` bytes that is never held whole: `stream(offset,
    // length)` makes those bytes of it when the socket wants them (byte
    // ranges and the pause below apply as to a file). Used when set and
    // `filePath` is empty.
    std::function<QByteArray(qint64 offset, qint64 length)> stream;
    qint64 streamLength = 0;
    // Nothing at all, not even the status line, goes out for this long after
    // the handler answered; the connection stays open (a slow server).
    int headDelayMs = 0;
    bool dropConnection = false; // close the connection without answering
    // For a file or a stream: the body halts for `pauseMs` before its byte at
    // this offset, with the connection kept open. Only a range that holds bytes on
    // both sides of it pauses, once; -1 or a pauseMs of 0: no pause.
    qint64 pauseAtByte = -1;
    int pauseMs = 0;

    static HttpResponse bytes(int status, QByteArray body, QByteArray contentType);
    static HttpResponse file(QString path, QByteArray contentType);
    static HttpResponse generated(qint64 length, std::function<QByteArray(qint64, qint64)> stream,
                                  QByteArray contentType);
};

// Standard reason phrase of a status code ("OK", "Not Found", ...); "Status"
// for codes without one.
QByteArray reasonPhrase(int status);

} // namespace telvora::standin
