#pragma once

#include <functional>

namespace telvora::platform {

// One reason to keep the display awake (a player showing video that plays).
// While any hold of the process is active the display stays awake; the
// request goes to the platform only when the first hold becomes active and
// when the last one lets go. A hold lets go when it is destroyed.
// UI thread only.
class DisplayAwakeHold
{
public:
    DisplayAwakeHold() = default;
    ~DisplayAwakeHold();
    DisplayAwakeHold(const DisplayAwakeHold &) = delete;
    DisplayAwakeHold &operator=(const DisplayAwakeHold &) = delete;

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // Active holds of the process.
    static int activeHolds();
    // Tests put in their own platform request; empty puts back the real one.
    using Request = std::function<void(bool required)>;
    static void setRequest(Request request);

private:
    bool m_active = false;
};

} // namespace telvora::platform
