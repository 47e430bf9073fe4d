#pragma once

#include <QString>

namespace telvora::platform {

// Rules for the stream addresses the server hands the player. Playlist
// addresses often carry the panel's user name and password (in the user
// info, the path or the query), so they are treated as secrets.

// True for an address of a network scheme the player may open (http, https,
// rtmp, rtsp, rtp, udp, srt, mms and their variants). Everything else is
// refused: local paths, file:, and libmpv's own protocols (edl://,
// memory://, av://, lavfi://, ...), which would let an address read local
// files or build media of its own.
bool isPlayableStreamAddress(const QString &address);

// `text` with every address in it (anything of the form scheme://...) cut
// to its scheme, so that a log line or an error text never shows a host,
// user, password, path or query.
QString redactAddresses(const QString &text);

} // namespace telvora::platform
