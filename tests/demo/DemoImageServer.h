#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>

// A loopback HTTP server that answers every GET with a generated JPEG (a
// poster-like picture naming the requested path), for the demo images.
// Counts the requests per path.
class DemoImageServer : public QObject
{
    Q_OBJECT
public:
    explicit DemoImageServer(QObject *parent = nullptr);
    bool listen();
    QString baseUrl() const; // "http://127.0.0.1:<port>/t/p"
    int requests(const QString &path) const { return m_requests.value(path); }

private:
    void serve(class QTcpSocket *socket);
    QTcpServer m_server;
    QHash<QString, int> m_requests;
};
