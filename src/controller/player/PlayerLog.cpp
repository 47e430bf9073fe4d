/*
 * Defines the logging category that the player screen's messages are filtered by.
 */
#include "controller/player/PlayerLog.h"

Q_LOGGING_CATEGORY(lcPlayerScreen, "telvora.player.screen")
