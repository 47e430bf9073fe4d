/*
 * Defines lcWindow, the log category whose name lets window lines be filtered.
 */
#include "platform/window/WindowLog.h"

Q_LOGGING_CATEGORY(lcWindow, "telvora.window")
