#include "core/Completion.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace telvora {

Completion::Completion()
    : m_state(std::make_shared<State>())
{
}

void Completion::complete(bool ok)
{
    if (m_state->done)
        return;
    m_state->done = true;
    m_state->ok = ok;
    if (!m_state->waiter)
        return;
    // Resume from the event loop, with the state kept alive until then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state] {
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace telvora
