#pragma once

#include <QHostAddress>
#include <QUrl>

namespace telvora::cast {

// True when `url` is a plain http address (no user info) whose host is the IP
// address `host` itself, written as a literal. Receivers may only make the
// client talk to the address they answered from; a name would need a lookup
// whose answer could point anywhere, so names never match.
bool isHttpUrlOnHost(const QUrl &url, const QHostAddress &host);
bool isHttpUrlOnHost(const QUrl &url, const QString &host);

} // namespace telvora::cast
