/*
 * Answers HTTP requests with pictures drawn from the request path alone, so the same path gives
 * the same picture. A connection is wired to serve(), which waits for the whole header, counts the
 * path, paints and encodes the image and closes. listen() must come before baseUrl(), since the
 * system picks the port when listening starts.
 */
#include "DemoImageServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTcpSocket>

DemoImageServer::DemoImageServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
}

bool DemoImageServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString DemoImageServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/t/p").arg(m_server.serverPort());
}

void DemoImageServer::serve(QTcpSocket *socket)
{
    // peek() leaves the bytes in place, so a header that arrives in pieces is looked at again on
    // the next readyRead.
    const QByteArray request = socket->peek(8192);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->readAll();
    const QString path = QString::fromLatin1(request.split(' ').value(1));
    ++m_requests[path];

    const bool poster = path.contains(QLatin1String("/w500/"));
    QImage image(poster ? QSize(500, 750) : QSize(1280, 720), QImage::Format_RGB32);
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    // Scales a hash byte to a hue: 128 gives 180 and 255 gives 358, below the limit of 360. The
    // quint8 cast keeps a signed char from giving a negative hue.
    const QColor a = QColor::fromHsv(quint8(hash[0]) * 360 / 256, 150, 170);
    const QColor b = QColor::fromHsv(quint8(hash[1]) * 360 / 256, 200, 70);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 160));
    QFont font;
    font.setPixelSize(poster ? 36 : 48);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWrapAnywhere, path);
    painter.end();

    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);

    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: ";
    reply += QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
    // Closes once the written bytes have been sent.
    socket->disconnectFromHost();
}
