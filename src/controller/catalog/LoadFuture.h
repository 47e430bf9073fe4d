#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The state of a result that a controller loads in the background and that a
// view shows as loading, error or content (the trending list, the
// continue-watching list, a title's or a person's detail). The value itself
// lives in the owning controller; this object only says where the load
// stands.
//
// Each new load is a new round: begin() returns the round's ticket, and only
// the ticket of the latest round may complete or fail it, so the answer of a
// replaced request is never read. Owned by its controller; UI thread only.
class LoadFuture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Belongs to the controller that loads the result")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool isPending READ isPending NOTIFY changed)
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    enum Status {
        Unset,   // nothing started yet
        Pending, // the latest round is waiting for its answer
        Ready,   // the latest round succeeded
        Failed,  // the latest round failed; errorMessage says why
    };
    Q_ENUM(Status)

    explicit LoadFuture(QObject *parent = nullptr);

    Status status() const { return m_status; }
    bool isPending() const { return m_status == Pending; }
    bool isReady() const { return m_status == Ready; }
    bool isFailed() const { return m_status == Failed; }
    QString errorMessage() const { return m_errorMessage; }

    // Starts a new round (Pending) and returns its ticket.
    quint64 begin();
    bool isCurrent(quint64 ticket) const { return ticket == m_round; }
    // Settle the round of `ticket`; a ticket of an earlier round is ignored
    // (returns false).
    bool complete(quint64 ticket);
    bool fail(quint64 ticket, const QString &message);

Q_SIGNALS:
    void changed();

private:
    Status m_status = Unset;
    QString m_errorMessage;
    quint64 m_round = 0;
};

} // namespace telvora
