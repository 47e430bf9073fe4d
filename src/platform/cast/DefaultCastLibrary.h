#pragma once

#include "platform/cast/CastLibraryService.h"

namespace telvora::cast {

// The program's casting library: every discovery provider and session kind
// it has, chosen in this one place.
CastLibraryService *createDefaultCastLibrary(QObject *parent = nullptr);

} // namespace telvora::cast
