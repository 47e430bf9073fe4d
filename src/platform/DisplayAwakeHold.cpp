/*
 * Shares one counter among the holds of the process: a setActive() that changes its hold moves the
 * counter by one, and send() hands a crossing between zero and one to the installed request or to
 * setDisplayRequired().
 */
#include "platform/DisplayAwakeHold.h"

#include "platform/DisplayAwake.h"

namespace telvora::platform {

namespace {

int &holds()
{
    static int count = 0;
    return count;
}

DisplayAwakeHold::Request &request()
{
    static DisplayAwakeHold::Request installed;
    return installed;
}

void send(bool required)
{
    if (request())
        request()(required);
    else
        setDisplayRequired(required);
}

} // namespace

DisplayAwakeHold::~DisplayAwakeHold()
{
    setActive(false);
}

void DisplayAwakeHold::setActive(bool active)
{
    // Repeating a state must not move the shared count; the destructor relies on this when the
    // hold is already inactive.
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        if (holds()++ == 0)
            send(true);
    } else if (--holds() == 0) {
        send(false);
    }
}

int DisplayAwakeHold::activeHolds()
{
    return holds();
}

void DisplayAwakeHold::setRequest(Request replacement)
{
    request() = std::move(replacement);
}

} // namespace telvora::platform
