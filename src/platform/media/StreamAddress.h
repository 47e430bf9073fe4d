#pragma once

#include <QString>

#include <optional>

namespace telvora::platform {

// Rules for the stream addresses the server hands the player. Playlist
// addresses often carry the panel's user name and password (in the user
// info, the path or the query), so they are treated as secrets.

// The address the player hands libmpv for `address`: the address without
// the blanks around it, when that is an address of a network scheme the
// player may open (http, https, rtmp, rtsp, rtp, udp, srt, mms and their
// variants) and holds no control character anywhere. Everything else is refused
// (no value): local paths, file:, and libmpv's own protocols (edl://,
// memory://, av://, lavfi://, ...), which would let an address read local
// files or build media of its own. Only the returned text was checked, so
// only it may be opened: libmpv takes " http://..." for a local path.
std::optional<QString> playableStreamAddress(const QString &address);

// Whether playableStreamAddress() accepts `address`.
bool isPlayableStreamAddress(const QString &address);

// `text` with every address in it (anything of the form scheme://...) cut
// to its scheme, so that a log line or an error text never shows a host,
// user, password, path or query.
QString redactAddresses(const QString &text);

} // namespace telvora::platform
