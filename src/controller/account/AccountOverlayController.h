#pragma once

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/catalog/LoadFuture.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogItemModel.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace telvora {

// What the favorites and history overlays have in common: the session they
// were opened with, the navigator they open a title's page on, the state of
// their one load (`future`, a new round per reload, so the answer of a
// replaced load is never read) and the title page they opened, one at a
// time.
//
// A subclass starts its load in _load and settles the round it is given;
// its coroutines run in tasks(), which ends with end() (the subclass's
// destructor calls it first), after which no answer touches anything. UI
// thread only.
class AccountOverlayController : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(telvora::LoadFuture *future READ future CONSTANT)
    // A title page opened from here is still open.
    Q_PROPERTY(bool titleOpen READ titleOpen NOTIFY titleOpenChanged)

public:
    explicit AccountOverlayController(QObject *parent = nullptr);
    ~AccountOverlayController() override;

    const std::optional<AuthSessionModel> &session() const { return m_session; }
    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    LoadFuture *future() const { return m_future; }
    bool titleOpen() const { return !m_titleRoute.isNull(); }
    NavigatorRoute *titleRoute() const { return m_titleRoute; }

    // Starts a new load; the one still running, if any, is no longer read.
    Q_INVOKABLE void reload();
    // Pushes the title's page with the session and the item; ignored while a
    // page opened from here is still open.
    Q_INVOKABLE void openTitle(const telvora::CatalogItemModel &item);

    // Ends every task; later answers are dropped. Idempotent.
    void end();

Q_SIGNALS:
    void sessionChanged();
    void navigatorChanged();
    void titleOpenChanged();

protected:
    // Loads with the session's token and settles `ticket` of future().
    virtual QCoro::Task<> _load(QString accessToken, quint64 ticket) = 0;
    // The title page opened from here has closed.
    virtual void _titleClosed() { }
    TaskScope &tasks() { return m_tasks; }
    QString accessToken() const { return m_session ? m_session->accessToken : QString(); }

private:
    QCoro::Task<> _openTitle(CatalogItemModel item);

    std::optional<AuthSessionModel> m_session;
    QPointer<Navigator> m_navigator;
    LoadFuture *m_future;
    QPointer<NavigatorRoute> m_titleRoute;
    TaskScope m_tasks;
};

} // namespace telvora
