/*
 * Defines the logging category shared by the Chromecast receiver table and session.
 */
#include "platform/cast/chromecast/ChromecastLog.h"

namespace telvora::cast {

Q_LOGGING_CATEGORY(lcChromecast, "telvora.cast.chromecast")

} // namespace telvora::cast
