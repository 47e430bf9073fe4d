// Linked into every test of a sanitizer build (TELVORA_SANITIZE). Runs
// LeakSanitizer's check while the application object is being destroyed,
// before Qt closes the display: closing it unloads Mesa's OpenGL driver, whose
// blocks, kept by the driver's own globals until then, would be reported as
// leaks of a library no longer there, with no name to suppress them by.
// Memory that is unreachable at this point can never be freed, so the check
// misses only what Qt's last steps of teardown might leak.

#include <QCoreApplication>

#include <sanitizer/lsan_interface.h>

namespace {

void checkLeaksNow()
{
    __lsan_do_leak_check();
}

void checkLeaksAtTeardown()
{
    qAddPostRoutine(checkLeaksNow);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(checkLeaksAtTeardown)
