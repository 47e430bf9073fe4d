#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace telvora::standin {

// One HTTP request as the stand-in received it, copied out of the socket so
// that a delayed answer can still read it.
struct HttpRequest {
    QByteArray method; // upper case: "POST", "GET", ...
    QString path;      // decoded path, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    quint16 localPort = 0; // the port this server listens on

    // Value of a header (name compared case-insensitively); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // "http://127.0.0.1:<port>", the origin a client reached this server at.
    QString origin() const;
};

// What a handler answers. Either `body` or, for media and other large files,
// `filePath` (streamed from disk, with single byte ranges honoured).
struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString filePath;
    bool dropConnection = false; // close the connection without answering
    // For a file: the body halts for `pauseMs` before the file's byte at this
    // offset, with the connection kept open. Only a range that holds bytes on
    // both sides of it pauses, once; -1 or a pauseMs of 0: no pause.
    qint64 pauseAtByte = -1;
    int pauseMs = 0;

    static HttpResponse bytes(int status, QByteArray body, QByteArray contentType);
    static HttpResponse file(QString path, QByteArray contentType);
};

// Standard reason phrase of a status code ("OK", "Not Found", ...); "Status"
// for codes without one.
QByteArray reasonPhrase(int status);

} // namespace telvora::standin
