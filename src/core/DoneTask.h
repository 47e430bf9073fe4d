#pragma once

#include <QCoroTask>

namespace telvora {

// A task that has already ended: what an operation returns when its guards
// leave it nothing to do.
inline QCoro::Task<> doneTask()
{
    co_return;
}

} // namespace telvora
