#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace telvora::test {

// A loopback port nothing listens on (it was free a moment ago): an address
// there is refused at once.
inline int closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace telvora::test
