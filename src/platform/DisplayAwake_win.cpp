#include "platform/DisplayAwake.h"

#include <windows.h>

namespace telvora::platform {

void setDisplayRequired(bool required)
{
    // ES_CONTINUOUS keeps the state until the next call replaces it.
    const EXECUTION_STATE state = required ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)
                                           : ES_CONTINUOUS;
    SetThreadExecutionState(state);
}

} // namespace telvora::platform
