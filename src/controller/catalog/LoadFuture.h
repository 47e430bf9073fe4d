#pragma once

#include "core/Failure.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace telvora {

// The state of a result that a controller loads in the background and that a
// view shows as loading, error or content (the trending list, the
// continue-watching list, a title's or a person's detail). The value itself
// lives in the owning controller; this object only says where the load
// stands, and keeps a failed load's Failure.
//
// Each new load is a new round: begin() returns the round's ticket, and only
// the ticket of the latest round may complete or fail it, so the answer of a
// replaced request is never read. Each property notifies only when its own
// value changed. Owned by its controller; UI thread only.
class LoadFuture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Belongs to the controller that loads the result")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY isFailedChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    enum Status {
        Unset,   // nothing started yet
        Pending, // the latest round is waiting for its answer
        Ready,   // the latest round succeeded
        Failed,  // the latest round failed; error() says why
    };
    Q_ENUM(Status)

    explicit LoadFuture(QObject *parent = nullptr);

    Status status() const { return m_status; }
    bool isPending() const { return m_status == Pending; }
    bool isReady() const { return m_status == Ready; }
    bool isFailed() const { return m_status == Failed; }
    // The failed round's failure; none in any other state.
    const std::optional<Failure> &error() const { return m_error; }
    // Its text; empty when there is no error.
    QString errorMessage() const { return m_error ? m_error->message() : QString(); }

    // Starts a new round (Pending) and returns its ticket.
    quint64 begin();
    bool isCurrent(quint64 ticket) const { return ticket == m_round; }
    // Settle the round of `ticket`; a ticket of an earlier round, or a round
    // already settled, is ignored (returns false).
    bool complete(quint64 ticket);
    bool fail(quint64 ticket, Failure failure);

Q_SIGNALS:
    void statusChanged();
    void isPendingChanged();
    void isReadyChanged();
    void isFailedChanged();
    void errorMessageChanged();

private:
    void _set(Status status, std::optional<Failure> error);

    Status m_status = Unset;
    std::optional<Failure> m_error;
    quint64 m_round = 0;
};

} // namespace telvora
