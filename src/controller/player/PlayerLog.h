#pragma once

#include <QLoggingCategory>

// The player screen and its parts (telvora.player.screen).
Q_DECLARE_LOGGING_CATEGORY(lcPlayerScreen)
