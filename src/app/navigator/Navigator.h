#pragma once

#include "app/navigator/NavigatorRoute.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QQuickItem>

namespace telvora {

class Navigator;

// The stack as a list model, bottom route first, for the host to build one
// slot per route. Roles: route, key, overlay, shown (drawn at all), current
// (the top route, which alone takes input and keys) and belowBlur (sigma of
// the blur over a route that lies under an overlay, 0 otherwise).
class RouteListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        RouteRole = Qt::UserRole + 1,
        KeyRole,
        OverlayRole,
        ShownRole,
        CurrentRole,
        BelowBlurRole,
    };

    explicit RouteListModel(Navigator *navigator);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class Navigator;
    struct RowState {
        bool shown = false;
        bool current = false;
        qreal belowBlur = 0;
        bool operator==(const RowState &) const = default;
    };
    RowState stateAt(int row) const;
    // Re-announces the rows whose shown/current/blur state changed.
    void refreshStates();

    Navigator *m_navigator;
    QList<RowState> m_states;
};

// Properties a screen sets on itself to talk to its route, as
// `Navigator.closesOnEscape: true` on the screen's root item. Inner items
// reach the route of the screen they sit in through the same attached names.
class NavigatorAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(telvora::NavigatorRoute *route READ route NOTIFY routeChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator NOTIFY routeChanged)
    Q_PROPERTY(bool closesOnEscape READ closesOnEscape WRITE setClosesOnEscape NOTIFY closesOnEscapeChanged)
    Q_PROPERTY(QVariant escapeResult READ escapeResult WRITE setEscapeResult NOTIFY escapeResultChanged)

public:
    explicit NavigatorAttached(QObject *owner);

    NavigatorRoute *route() const;
    Navigator *navigator() const;
    bool closesOnEscape() const { return m_closesOnEscape; }
    void setClosesOnEscape(bool closes);
    QVariant escapeResult() const { return m_escapeResult; }
    void setEscapeResult(const QVariant &result);

    // Closes the route this screen is shown in, completing it with `result`
    // (none when omitted), wherever it is on the stack.
    Q_INVOKABLE bool close(const QVariant &result = QVariant());

    void bindRoute(NavigatorRoute *route);

Q_SIGNALS:
    void routeChanged();
    void closesOnEscapeChanged();
    void escapeResultChanged();
    void escapePressed();
    void propertiesReplaced();

private:
    QPointer<NavigatorRoute> m_route;
    bool m_closesOnEscape = false;
    bool m_closesOnEscapeSet = false;
    QVariant m_escapeResult;
    bool m_escapeResultSet = false;
};

// A stack of screens ("routes") that complete with a result. Screens are
// pushed opaque (only the top one is drawn) or as translucent overlays (the
// screens below stay drawn, blurred by the overlay's backdropBlur). A route
// with a key is kept when it is replaced by a route of the same key: the
// screen instance stays and receives the new properties.
//
// The window holds one Navigator for the whole program; everything a screen
// opens is a route of it, and screens reach it through the attached
// `Navigator.navigator`. It only keeps the stack; NavigatorHost.qml builds and
// lays out the screens. Lives on the UI thread; owns its routes.
//
// A screen is a QQmlComponent, a QUrl or a url text. Its properties are set
// when it is built, so a screen declares its inputs as required properties.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(telvora::NavigatorAttached)
    Q_PROPERTY(telvora::RouteListModel *routes READ routes CONSTANT)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(telvora::NavigatorRoute *currentRoute READ currentRoute NOTIFY currentRouteChanged)

public:
    explicit Navigator(QObject *parent = nullptr);
    ~Navigator() override;

    RouteListModel *routes() { return &m_model; }
    int depth() const { return int(m_routes.size()); }
    NavigatorRoute *currentRoute() const;
    Q_INVOKABLE telvora::NavigatorRoute *routeAt(int index) const;

    // Puts a route on top.
    NavigatorRoute *push(const QVariant &screen, const QVariantMap &properties, const RouteOptions &options);
    Q_INVOKABLE telvora::NavigatorRoute *push(const QVariant &screen, const QVariantMap &properties = {},
                                              const QString &key = {});
    // An overlay on top, with the given blur of the screens below.
    Q_INVOKABLE telvora::NavigatorRoute *pushOverlay(const QVariant &screen,
                                                     const QVariantMap &properties = {},
                                                     qreal backdropBlur = 0);
    // Removes the top route and completes it with `result` (none when
    // omitted). Returns false on an empty stack.
    Q_INVOKABLE bool pop(const QVariant &result = QVariant());
    // Closes every route above the first one, each completing with none.
    Q_INVOKABLE void popToFirst();
    // Removes `route` wherever it is and completes it with `result`.
    Q_INVOKABLE bool remove(telvora::NavigatorRoute *route, const QVariant &result = QVariant());
    // Replaces the top route (the next episode, a similar title). A same,
    // non-empty key keeps the top route and hands it the new properties;
    // otherwise the top route completes with none and a new one takes its
    // place (on an empty stack: a push).
    NavigatorRoute *replaceCurrent(const QVariant &screen, const QVariantMap &properties,
                                   const RouteOptions &options);
    Q_INVOKABLE telvora::NavigatorRoute *replaceCurrent(const QVariant &screen,
                                                        const QVariantMap &properties = {},
                                                        const QString &key = {});
    // Replaces every route with one (sign-out, another profile). A same,
    // non-empty key as the first route's keeps that one (with the new
    // properties) and closes those above it; otherwise every route completes
    // with none, top first.
    NavigatorRoute *replaceAll(const QVariant &screen, const QVariantMap &properties,
                               const RouteOptions &options);
    Q_INVOKABLE telvora::NavigatorRoute *replaceAll(const QVariant &screen,
                                                    const QVariantMap &properties = {},
                                                    const QString &key = {});

    // Escape for the top route only: closes it (with its escapeResult) when it
    // closes on Escape, otherwise tells it escapePressed(). Returns whether a
    // route was closed.
    Q_INVOKABLE bool handleEscape();

    // Host side: builds the route's screen inside `container` (sized to it)
    // and returns it. In a FocusScope container the screen takes the focus
    // unless an item inside it asked for it. The screen's Navigator attached object is bound to the
    // route before its bindings complete, so Component.onCompleted sees it.
    Q_INVOKABLE QQuickItem *createScreen(telvora::NavigatorRoute *route, QQuickItem *container);

    static NavigatorAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void depthChanged();
    void currentRouteChanged();

private:
    friend class RouteListModel;
    NavigatorRoute *makeRoute(const QVariant &screen, const QVariantMap &properties,
                              const RouteOptions &options);
    void append(NavigatorRoute *route);
    // Takes the route at `row` off the stack and completes it.
    void takeAt(int row, const QVariant &result);
    void keep(NavigatorRoute *route, const QVariantMap &properties);
    void stackChanged(NavigatorRoute *previousTop, int previousDepth);

    QList<NavigatorRoute *> m_routes;
    RouteListModel m_model;
};

} // namespace telvora
