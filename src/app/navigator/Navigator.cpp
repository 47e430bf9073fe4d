/*
 * Keeps a stack of routes, shows it to QML as a list model and builds the screen of each route on
 * request. A change to the stack edits m_routes and the model's m_states together between the
 * model's begin and end calls, then stackChanged() refreshes the other rows and emits the
 * navigator's signals, and only then do the removed routes complete. Completing can run an
 * opener's handler that changes the stack again, so it comes last. createScreen() ties a screen to
 * its route through the attached object, which lets items inside the screen find their route,
 * close it and set how it reacts to Escape.
 */
#include "app/navigator/Navigator.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

#include <cmath>
#include <memory>

namespace telvora {

Q_LOGGING_CATEGORY(lcNavigator, "telvora.navigator")

// ---------------------------------------------------------------- model

RouteListModel::RouteListModel(Navigator *navigator)
    : QAbstractListModel(navigator)
    , m_navigator(navigator)
{
}

int RouteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_navigator->m_routes.size());
}

// Works out a row's state from the routes above it. With a page under two overlays of blur 3 and
// 4, the page gets belowBlur 5 (the root of 9 + 16), the lower overlay 4 and the top one 0. A
// route that is no overlay hides everything beneath it, and a hidden row reports a blur of 0.
RouteListModel::RowState RouteListModel::stateAt(int row) const
{
    const auto &routes = m_navigator->m_routes;
    const int top = int(routes.size()) - 1;
    RowState state;
    state.current = row == top;
    // A route is drawn when only overlays lie above it; each of those blurs
    // it, and stacked Gaussian blurs add up as the root of summed variances.
    state.shown = true;
    qreal variance = 0;
    for (int above = row + 1; above <= top; ++above) {
        if (!routes[above]->isOverlay()) {
            state.shown = false;
            break;
        }
        variance += routes[above]->backdropBlur() * routes[above]->backdropBlur();
    }
    state.belowBlur = state.shown ? std::sqrt(variance) : 0;
    return state;
}

QVariant RouteListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes, so the at() below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    NavigatorRoute *route = m_navigator->m_routes.at(index.row());
    switch (role) {
    case RouteRole: return QVariant::fromValue(route);
    case KeyRole: return route->key();
    case OverlayRole: return route->isOverlay();
    case ShownRole: return stateAt(index.row()).shown;
    case CurrentRole: return stateAt(index.row()).current;
    case BelowBlurRole: return stateAt(index.row()).belowBlur;
    default: return {};
    }
}

QHash<int, QByteArray> RouteListModel::roleNames() const
{
    return {
        {RouteRole, "route"}, {KeyRole, "key"},         {OverlayRole, "overlay"},
        {ShownRole, "shown"}, {CurrentRole, "current"}, {BelowBlurRole, "belowBlur"},
    };
}

// m_states holds what views were last told, one entry per row in the order of m_routes. Comparing
// it with fresh values limits dataChanged to rows that really changed; data() computes its answers
// anew and does not read it.
void RouteListModel::refreshStates()
{
    for (int row = 0; row < m_states.size(); ++row) {
        const RowState now = stateAt(row);
        if (now == m_states[row])
            continue;
        m_states[row] = now;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {ShownRole, CurrentRole, BelowBlurRole});
    }
}

// ---------------------------------------------------------------- attached

NavigatorAttached::NavigatorAttached(QObject *owner)
    : QObject(owner)
{
}

NavigatorRoute *NavigatorAttached::route() const
{
    if (m_route)
        return m_route;
    // An inner item of a screen: the route is the one of the nearest screen
    // around it.
    QObject *owner = parent();
    auto *item = qobject_cast<QQuickItem *>(owner);
    // A visual item is followed through its parentItem, since that is how screens nest on the
    // scene; other objects go by their QObject parent. The lookup passes false so that the walk
    // does not create attached objects on the ancestors it passes.
    for (QObject *up = item ? item->parentItem() : owner->parent(); up;) {
        auto *attached = qobject_cast<NavigatorAttached *>(qmlAttachedPropertiesObject<Navigator>(up, false));
        if (attached && attached->m_route)
            return attached->m_route;
        auto *upItem = qobject_cast<QQuickItem *>(up);
        up = upItem ? static_cast<QObject *>(upItem->parentItem()) : up->parent();
    }
    return nullptr;
}

Navigator *NavigatorAttached::navigator() const
{
    NavigatorRoute *r = route();
    return r ? qobject_cast<Navigator *>(r->parent()) : nullptr;
}

void NavigatorAttached::setClosesOnEscape(bool closes)
{
    // Recorded even when the value equals the current one: bindRoute() must know that the screen
    // declared it, or the push options would win.
    m_closesOnEscapeSet = true;
    if (m_closesOnEscape != closes) {
        m_closesOnEscape = closes;
        Q_EMIT closesOnEscapeChanged();
    }
    if (m_route)
        m_route->setClosesOnEscape(closes);
}

void NavigatorAttached::setEscapeResult(const QVariant &result)
{
    m_escapeResultSet = true;
    m_escapeResult = result;
    Q_EMIT escapeResultChanged();
    if (m_route)
        m_route->setEscapeResult(result);
}

// Closes the route wherever it lies in the stack, not only at the top. False when the object
// belongs to no route or the route has already left the stack.
bool NavigatorAttached::close(const QVariant &result)
{
    Navigator *nav = navigator();
    return nav && nav->remove(route(), result);
}

// Called by createScreen() while the screen is half created. Values the screen has set by then are
// handed to the route here; later ones go straight through the setters, because m_route is set.
void NavigatorAttached::bindRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    // Without this, signals of the former route would still reach this screen.
    if (m_route)
        disconnect(m_route, nullptr, this, nullptr);
    m_route = route;
    if (route) {
        // What the screen declared wins over the push options.
        if (m_closesOnEscapeSet)
            route->setClosesOnEscape(m_closesOnEscape);
        if (m_escapeResultSet)
            route->setEscapeResult(m_escapeResult);
        connect(route, &NavigatorRoute::escapePressed, this, &NavigatorAttached::escapePressed);
        connect(route, &NavigatorRoute::propertiesReplaced, this, &NavigatorAttached::propertiesReplaced);
    }
    Q_EMIT routeChanged();
}

// ---------------------------------------------------------------- navigator

Navigator::Navigator(QObject *parent)
    : QObject(parent)
    , m_model(this)
{
}

Navigator::~Navigator()
{
    // Every opener still waiting hears that its route is gone, top first.
    const QList<NavigatorRoute *> routes = m_routes;
    m_model.beginResetModel();
    m_routes.clear();
    m_model.m_states.clear();
    m_model.endResetModel();
    for (auto it = routes.crbegin(); it != routes.crend(); ++it)
        (*it)->complete(QVariant());
}

NavigatorRoute *Navigator::currentRoute() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last();
}

NavigatorRoute *Navigator::routeAt(int index) const
{
    return index >= 0 && index < m_routes.size() ? m_routes.at(index) : nullptr;
}

NavigatorRoute *Navigator::makeRoute(const QVariant &screen, const QVariantMap &properties,
                                     const RouteOptions &options)
{
    return new NavigatorRoute(this, screen, properties, options);
}

// The state is computed after the route is in the list, since stateAt() reads the list, and before
// endInsertRows(), when views start to ask for the row. The rows below still hold their old states
// until stackChanged() runs.
void Navigator::append(NavigatorRoute *route)
{
    const int row = int(m_routes.size());
    m_model.beginInsertRows({}, row, row);
    m_routes.append(route);
    m_model.m_states.append(m_model.stateAt(row));
    m_model.endInsertRows();
}

// Callers note the top route and the depth before they touch the stack and pass them here, so each
// signal is sent only for a real difference: removing a route from the middle changes the depth
// but not the current route, and replaceCurrent() on a filled stack the reverse.
void Navigator::stackChanged(NavigatorRoute *previousTop, int previousDepth)
{
    m_model.refreshStates();
    if (depth() != previousDepth)
        Q_EMIT depthChanged();
    if (currentRoute() != previousTop)
        Q_EMIT currentRouteChanged();
}

void Navigator::takeAt(int row, const QVariant &result)
{
    NavigatorRoute *previousTop = currentRoute();
    const int previousDepth = depth();
    NavigatorRoute *route = m_routes.at(row);
    m_model.beginRemoveRows({}, row, row);
    m_routes.removeAt(row);
    m_model.m_states.removeAt(row);
    m_model.endRemoveRows();
    stackChanged(previousTop, previousDepth);
    // The stack is settled before the opener hears the result, so it may
    // push or pop again from its handler.
    route->complete(result);
}

void Navigator::keep(NavigatorRoute *route, const QVariantMap &properties)
{
    route->replaceProperties(properties);
}

NavigatorRoute *Navigator::push(const QVariant &screen, const QVariantMap &properties, const QString &key)
{
    return push(screen, properties, RouteOptions{.key = key});
}

NavigatorRoute *Navigator::push(const QVariant &screen, const QVariantMap &properties,
                                const RouteOptions &options)
{
    NavigatorRoute *previousTop = currentRoute();
    const int previousDepth = depth();
    NavigatorRoute *route = makeRoute(screen, properties, options);
    append(route);
    stackChanged(previousTop, previousDepth);
    return route;
}

NavigatorRoute *Navigator::pushOverlay(const QVariant &screen, const QVariantMap &properties,
                                       qreal backdropBlur)
{
    return push(screen, properties, RouteOptions{.overlay = true, .backdropBlur = backdropBlur});
}

bool Navigator::pop(const QVariant &result)
{
    if (m_routes.isEmpty())
        return false;
    takeAt(int(m_routes.size()) - 1, result);
    return true;
}

void Navigator::popToFirst()
{
    // The size is read anew each round, because a handler run by pop() may itself push or pop.
    while (m_routes.size() > 1)
        pop();
}

// A null route or one that is not in this stack gives false and changes nothing, so closing the
// same route twice is harmless.
bool Navigator::remove(NavigatorRoute *route, const QVariant &result)
{
    const int row = int(m_routes.indexOf(route));
    if (row < 0)
        return false;
    takeAt(row, result);
    return true;
}

NavigatorRoute *Navigator::replaceCurrent(const QVariant &screen, const QVariantMap &properties,
                                          const QString &key)
{
    return replaceCurrent(screen, properties, RouteOptions{.key = key});
}

NavigatorRoute *Navigator::replaceCurrent(const QVariant &screen, const QVariantMap &properties,
                                          const RouteOptions &options)
{
    NavigatorRoute *top = currentRoute();
    if (!top)
        return push(screen, properties, options);
    const QString &key = options.key;
    // An empty key never matches, so routes without a key are always replaced. On a match the
    // route and its screen stay and take the new properties only; the other options of this call
    // are not applied.
    if (!key.isEmpty() && top->key() == key) {
        keep(top, properties);
        return top;
    }
    const int previousDepth = depth();
    // The new route is in place before the old one leaves, so the stack is
    // never empty in between.
    NavigatorRoute *route = makeRoute(screen, properties, options);
    append(route);
    // The old top is now just under the new route: with two routes before, the append makes three
    // and oldRow is 1.
    const int oldRow = int(m_routes.size()) - 2;
    m_model.beginRemoveRows({}, oldRow, oldRow);
    m_routes.removeAt(oldRow);
    m_model.m_states.removeAt(oldRow);
    m_model.endRemoveRows();
    stackChanged(top, previousDepth);
    top->complete(QVariant());
    return route;
}

NavigatorRoute *Navigator::replaceAll(const QVariant &screen, const QVariantMap &properties,
                                      const QString &key)
{
    return replaceAll(screen, properties, RouteOptions{.key = key});
}

// When the bottom route already has the key, it is kept and whatever lies above it is popped.
// Otherwise the new route goes on top first and the old ones are removed from beneath it in one
// step, so the stack does not become empty in between.
NavigatorRoute *Navigator::replaceAll(const QVariant &screen, const QVariantMap &properties,
                                      const RouteOptions &options)
{
    const QString &key = options.key;
    if (!key.isEmpty() && !m_routes.isEmpty() && m_routes.first()->key() == key) {
        NavigatorRoute *first = m_routes.first();
        popToFirst();
        // An opener's handler may have changed the stack meanwhile.
        if (m_routes.value(0) == first) {
            keep(first, properties);
            return first;
        }
    }
    NavigatorRoute *previousTop = currentRoute();
    const int previousDepth = depth();
    const QList<NavigatorRoute *> old = m_routes;
    NavigatorRoute *route = makeRoute(screen, properties, options);
    append(route);
    if (!old.isEmpty()) {
        m_model.beginRemoveRows({}, 0, int(old.size()) - 1);
        m_routes.remove(0, old.size());
        m_model.m_states.remove(0, old.size());
        m_model.endRemoveRows();
    }
    stackChanged(previousTop, previousDepth);
    // The old routes complete from the top down, after the signals, so their openers already find
    // the new route in place.
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        (*it)->complete(QVariant());
    return route;
}

// True only when a route was popped. A route that does not close on Escape gets the signal
// instead, and the result is false although its screen may have acted on it.
bool Navigator::handleEscape()
{
    NavigatorRoute *top = currentRoute();
    if (!top)
        return false;
    if (top->closesOnEscape())
        return pop(top->escapeResult());
    Q_EMIT top->escapePressed();
    return false;
}

// Builds the route's screen inside the container, or moves the existing one there. Null when the
// route is no longer on the stack or the screen cannot be built; the route then has no item, so a
// later call tries again.
QQuickItem *Navigator::createScreen(NavigatorRoute *route, QQuickItem *container)
{
    if (!route || !container || route->isCompleted() || !m_routes.contains(route))
        return nullptr;
    if (QQuickItem *existing = route->item()) {
        existing->setParentItem(container);
        existing->setSize(container->size());
        return existing;
    }
    QQmlEngine *engine = qmlEngine(container);
    if (!engine) {
        qCWarning(lcNavigator) << "screen host has no QML engine";
        return nullptr;
    }

    // The screen may be a QQmlComponent, used as it is, or a URL or string. For the latter, owned
    // keeps the temporary component alive until the function returns, past completeCreate().
    auto *component = qobject_cast<QQmlComponent *>(route->screen().value<QObject *>());
    std::unique_ptr<QQmlComponent> owned;
    if (!component) {
        const QVariant screen = route->screen();
        const QUrl url = screen.metaType() == QMetaType::fromType<QUrl>() ? screen.toUrl()
                                                                          : QUrl(screen.toString());
        owned = std::make_unique<QQmlComponent>(engine, url, QQmlComponent::PreferSynchronous);
        component = owned.get();
    }
    if (component->isLoading() || component->isError()) {
        qCWarning(lcNavigator) << "screen cannot be built:"
                               << (component->isLoading() ? QStringLiteral("still loading")
                                                          : component->errorString());
        return nullptr;
    }

    // A component declared inside QML must be created in its own context, or names from the place
    // of its declaration would not resolve.
    QQmlContext *context = component->creationContext();
    if (!context)
        context = qmlContext(container);
    if (!context)
        context = engine->rootContext();
    // Creation is split in two so that the route is bound and the initial properties are set
    // before completeCreate() finishes the bindings and runs Component.onCompleted. Required
    // properties must also have their values by then.
    QObject *object = component->beginCreate(context);
    if (!object) {
        qCWarning(lcNavigator) << "screen cannot be built:" << component->errorString();
        return nullptr;
    }
    auto *attached = qobject_cast<NavigatorAttached *>(qmlAttachedPropertiesObject<Navigator>(object, true));
    attached->bindRoute(route);
    if (!route->properties().isEmpty())
        component->setInitialProperties(object, route->properties());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item) {
        item->setParentItem(container);
        item->setSize(container->size());
    }
    // Runs for an object that is no item too, since a begun creation has to be completed before
    // the object is deleted.
    component->completeCreate();
    if (!item || component->isError()) {
        qCWarning(lcNavigator) << "screen is no item or failed:" << component->errorString();
        delete object;
        return nullptr;
    }
    // The screen takes the keyboard focus unless an item inside it already
    // asked for it (a focused field in a screen that is no FocusScope).
    if (container->isFocusScope() && !container->scopedFocusItem())
        item->setFocus(true);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The visual parent does not own the item. The route does, and with C++ ownership the QML
    // garbage collector leaves it alone, so the screen lives until its route is destroyed.
    item->setParent(route);
    // With item as the context object, these connections end with the screen and do not touch a
    // deleted item.
    connect(container, &QQuickItem::widthChanged, item,
            [item, container] { item->setWidth(container->width()); });
    connect(container, &QQuickItem::heightChanged, item,
            [item, container] { item->setHeight(container->height()); });
    route->setItem(item);
    return item;
}

NavigatorAttached *Navigator::qmlAttachedProperties(QObject *object)
{
    return new NavigatorAttached(object);
}

} // namespace telvora
