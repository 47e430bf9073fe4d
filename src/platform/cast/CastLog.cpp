/*
 * Defines lcCast, whose output logging rules select as "telvora.cast".
 */
#include "platform/cast/CastLog.h"

namespace telvora::cast {
Q_LOGGING_CATEGORY(lcCast, "telvora.cast")
} // namespace telvora::cast
