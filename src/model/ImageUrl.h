#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace telvora {

// Turns an image address from the backend into one the image loaders can open.
// - none or empty: none;
// - an address with a scheme (any scheme): unchanged;
// - anything else (a server path such as "/img/p.jpg", or text that is no
//   address): appended exactly as it stands to the scheme, "://" and authority
//   (host and, when the setting names one, port) of the configured backend.
//   Nothing is inserted or removed between the two, not even a slash.
// Reads AppConfig::current() on every call.
std::optional<QString> absoluteUrl(const std::optional<QString> &address);

// The address an image element may be given for a picture named by the
// backend or typed by a user (a profile's avatar, ...): an absolute http or
// https address with a host (the scheme in any case; surrounding blanks are
// dropped). Anything else gives an empty address, so nothing is loaded:
// file:, qrc:, data:, javascript: and other schemes, a relative address (QML
// would resolve it against the screen's own file), blank text.
QUrl displayImageUrl(const QString &address);

} // namespace telvora
