#pragma once

namespace telvora::platform {

// Keeping the display awake while video plays: the operating system's part.
// On Windows the thread's execution state asks for the display (and the
// system) to stay on; elsewhere the desktop's screensaver is inhibited over
// D-Bus where a desktop answers, and nothing happens where none does.
//
// UI thread only; Windows ties the request to the calling thread. Callers
// go through DisplayAwakeHold, which keeps one request for the process.
void setDisplayRequired(bool required);

} // namespace telvora::platform
