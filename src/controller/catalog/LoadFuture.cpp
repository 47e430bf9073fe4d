#include "controller/catalog/LoadFuture.h"

namespace telvora {

LoadFuture::LoadFuture(QObject *parent)
    : QObject(parent)
{
}

quint64 LoadFuture::begin()
{
    ++m_round;
    m_status = Pending;
    m_errorMessage.clear();
    Q_EMIT changed();
    return m_round;
}

bool LoadFuture::complete(quint64 ticket)
{
    if (!isCurrent(ticket) || m_status != Pending)
        return false;
    m_status = Ready;
    Q_EMIT changed();
    return true;
}

bool LoadFuture::fail(quint64 ticket, const QString &message)
{
    if (!isCurrent(ticket) || m_status != Pending)
        return false;
    m_status = Failed;
    m_errorMessage = message;
    Q_EMIT changed();
    return true;
}

} // namespace telvora
