#pragma once

#include <QString>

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

} // namespace telvora
