#include "app/navigator/NavigatorRoute.h"

#include "app/navigator/Navigator.h"

#include <QQmlProperty>
#include <QQuickItem>

namespace telvora {

struct NavigatorRoute::ResultAwaiter {
    NavigatorRoute *route;
    QVariant result;

    // Only awaited while the route is open (awaitResult() answers a
    // completed route itself); complete() fills `result` before resuming.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { route->m_waiters.push_back({handle, &result}); }
    QVariant await_resume() { return std::move(result); }
};

NavigatorRoute::NavigatorRoute(Navigator *navigator, const QVariant &screen, const QVariantMap &properties,
                               const RouteOptions &options)
    : QObject(navigator)
    , m_screen(screen)
    , m_properties(properties)
    , m_key(options.key)
    , m_overlay(options.overlay)
    , m_backdropBlur(options.overlay ? qMax(0.0, options.backdropBlur) : 0.0)
{
}

NavigatorRoute::~NavigatorRoute()
{
    // A route deleted from outside still tells its opener that it is gone.
    complete(QVariant());
    delete m_item.data();
}

void NavigatorRoute::setClosesOnEscape(bool closes)
{
    if (m_closesOnEscape == closes)
        return;
    m_closesOnEscape = closes;
    Q_EMIT closesOnEscapeChanged();
}

void NavigatorRoute::setEscapeResult(const QVariant &result)
{
    m_escapeResult = result;
    Q_EMIT escapeResultChanged();
}

QCoro::Task<QVariant> NavigatorRoute::awaitResult()
{
    if (m_completed)
        co_return m_result;
    QVariant result = co_await ResultAwaiter{this, {}};
    co_return result;
}

void NavigatorRoute::complete(const QVariant &result)
{
    if (m_completed)
        return;
    m_completed = true;
    m_result = result;
    releaseItem();
    Q_EMIT completed(result);
    // Waiters may push or pop from their continuation; take the list first.
    std::vector<Waiter> waiters;
    waiters.swap(m_waiters);
    for (const Waiter &waiter : waiters) {
        *waiter.result = result;
        waiter.handle.resume();
    }
    deleteLater();
}

void NavigatorRoute::replaceProperties(const QVariantMap &properties)
{
    m_properties = properties;
    Q_EMIT propertiesChanged();
    if (m_item) {
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            QQmlProperty property(m_item, it.key());
            if (!property.isValid() || !property.write(it.value()))
                qWarning("Navigator: screen has no writable property \"%s\"", qPrintable(it.key()));
        }
    }
    Q_EMIT propertiesReplaced();
}

void NavigatorRoute::setItem(QQuickItem *item)
{
    m_item = item;
    Q_EMIT itemChanged();
}

void NavigatorRoute::releaseItem()
{
    if (!m_item)
        return;
    QQuickItem *item = m_item;
    m_item = nullptr;
    item->setVisible(false);
    item->setParentItem(nullptr);
    // Later, so a screen that closes its own route from one of its handlers
    // is not deleted under that handler.
    item->deleteLater();
    Q_EMIT itemChanged();
}

} // namespace telvora
