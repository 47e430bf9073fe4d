/*
 * Runs two kinds of coroutine in one task scope: a subclass's load, tied to a ticket of the
 * future, and the wait for a title page pushed on the navigator. Both need a session, and neither
 * starts once the scope has ended. The pushed route is remembered while its page is open, which
 * keeps a second page from opening over it.
 */
#include "controller/account/AccountOverlayController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "model/catalog/OptionalVariant.h"

#include <QLoggingCategory>

namespace telvora {

Q_LOGGING_CATEGORY(lcAccountOverlay, "telvora.account")

AccountOverlayController::AccountOverlayController(QObject *parent)
    : QObject(parent)
    , m_future(new LoadFuture(this))
{
}

AccountOverlayController::~AccountOverlayController()
{
    m_tasks.end();
}

void AccountOverlayController::end()
{
    m_tasks.end();
}

void AccountOverlayController::setSession(const AuthSessionModel &session)
{
    m_session = session;
    Q_EMIT sessionChanged();
}

QVariant AccountOverlayController::sessionValue() const
{
    return optionalVariant(m_session);
}

void AccountOverlayController::setSessionValue(const QVariant &session)
{
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcAccountOverlay) << "an account overlay needs a session; ignored";
}

void AccountOverlayController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void AccountOverlayController::reload()
{
    if (m_tasks.isEnded())
        return;
    if (!m_session) {
        qCWarning(lcAccountOverlay) << "an account overlay loads only with a session";
        return;
    }
    m_tasks.start(_load(m_session->accessToken, m_future->begin()));
}

void AccountOverlayController::openTitle(const CatalogItemModel &item)
{
    if (!m_navigator || !m_session || titleOpen() || m_tasks.isEnded())
        return;
    m_tasks.start(_openTitle(item));
}

// Takes the item by value: the coroutine outlives the call to openTitle(), whose reference may be
// gone by then.
QCoro::Task<> AccountOverlayController::_openTitle(CatalogItemModel item)
{
    NavigatorRoute *route = m_navigator->push(
        AppRoutes::catalogDetail(),
        {{QStringLiteral("session"), sessionValue()}, {QStringLiteral("item"), QVariant::fromValue(item)}},
        RouteOptions{});
    if (!route)
        co_return;
    m_titleRoute = route;
    Q_EMIT titleOpenChanged();
    const auto closed = co_await m_tasks.attempt(route->awaitResult());
    // Ending the scope is also part of destruction, so from here no member is touched.
    if (closed.ended())
        co_return;
    // The route resumes its waiters before it is deleted, so the pointer is still set here.
    // Without the clear, titleOpen() would stay true for the signal's receivers and in
    // _titleClosed().
    m_titleRoute.clear();
    Q_EMIT titleOpenChanged();
    _titleClosed();
}

} // namespace telvora
