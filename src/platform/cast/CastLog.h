#pragma once

#include <QLoggingCategory>

namespace telvora::cast {
// Diagnostics of discovery and sessions. Never logs stream or image addresses.
Q_DECLARE_LOGGING_CATEGORY(lcCast)
} // namespace telvora::cast
