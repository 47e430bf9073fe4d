#pragma once

namespace telvora {

// Whole start-up of the program: toolkit, media library, window, application.
// Returns the process exit code.
int runApplication(int argc, char *argv[]);

} // namespace telvora
