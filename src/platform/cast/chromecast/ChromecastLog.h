#pragma once

#include <QLoggingCategory>

namespace telvora::cast {

// Discovery and sessions of Chromecast receivers.
Q_DECLARE_LOGGING_CATEGORY(lcChromecast)

} // namespace telvora::cast
