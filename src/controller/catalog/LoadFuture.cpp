/*
 * Moves a background load through its states: begin opens a round and hands out its number,
 * complete or fail settles it, and all three write through _set. A late answer carries an older
 * number and changes nothing.
 */
#include "controller/catalog/LoadFuture.h"

#include <utility>

namespace telvora {

LoadFuture::LoadFuture(QObject *parent)
    : QObject(parent)
{
}

void LoadFuture::_set(Status status, std::optional<Failure> error)
{
    // Status and error are both stored before the first signal, so a slot reads a consistent
    // state. Starting again from Failed signals status, isPending and isFailed, but not isReady.
    const Status before = std::exchange(m_status, status);
    const QString messageBefore = errorMessage();
    m_error = std::move(error);
    if (before != status)
        Q_EMIT statusChanged();
    if ((before == Pending) != (status == Pending))
        Q_EMIT isPendingChanged();
    if ((before == Ready) != (status == Ready))
        Q_EMIT isReadyChanged();
    if ((before == Failed) != (status == Failed))
        Q_EMIT isFailedChanged();
    if (messageBefore != errorMessage())
        Q_EMIT errorMessageChanged();
}

quint64 LoadFuture::begin()
{
    ++m_round;
    _set(Pending, std::nullopt);
    return m_round;
}

bool LoadFuture::complete(quint64 ticket)
{
    if (!isCurrent(ticket) || m_status != Pending)
        return false;
    _set(Ready, std::nullopt);
    return true;
}

bool LoadFuture::fail(quint64 ticket, Failure failure)
{
    if (!isCurrent(ticket) || m_status != Pending)
        return false;
    _set(Failed, std::move(failure));
    return true;
}

} // namespace telvora
