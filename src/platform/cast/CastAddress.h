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

// True when `address` can be a receiver on the local network: not null,
// unspecified, loopback, link-local, multicast or the broadcast address, in
// IPv4 or IPv6 (IPv4 addresses mapped into IPv6 count as IPv4). An answer
// naming one of those would make the client talk to itself or to nobody in
// particular.
bool isUsableDeviceAddress(const QHostAddress &address);

} // namespace telvora::cast
