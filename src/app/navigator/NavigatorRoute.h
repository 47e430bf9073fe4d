#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <coroutine>
#include <vector>

#include <QQuickItem>

namespace telvora {

class Navigator;

// How a route is shown. A non-empty key lets a later replace with the same key
// keep the screen (it gets the new properties); an overlay is translucent: the
// routes below stay drawn, blurred by backdropBlur (a sigma; 0 draws them
// sharp). Whether Escape closes a route is the screen's own choice
// (`Navigator.closesOnEscape`).
struct RouteOptions {
    QString key;
    bool overlay = false;
    qreal backdropBlur = 0;
};

// One screen on a Navigator's stack. Created by the Navigator and owned by it
// until the route completes; it is deleted (later) once completed. The screen
// item the host builds for it is owned by the route and deleted with it.
//
// A route completes exactly once: with a value (pop(result)) or with none (an
// invalid QVariant: pop() without argument, replaced, removed by popToFirst,
// replaceAll or the Navigator's destruction).
class NavigatorRoute : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are made by Navigator.push and its relatives")
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool overlay READ isOverlay CONSTANT)
    Q_PROPERTY(qreal backdropBlur READ backdropBlur CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties NOTIFY propertiesChanged)
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)
    Q_PROPERTY(bool closesOnEscape READ closesOnEscape WRITE setClosesOnEscape NOTIFY closesOnEscapeChanged)
    Q_PROPERTY(QVariant escapeResult READ escapeResult WRITE setEscapeResult NOTIFY escapeResultChanged)
    Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY completed)
    Q_PROPERTY(QVariant result READ result NOTIFY completed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY completed)

public:
    ~NavigatorRoute() override;

    QString key() const { return m_key; }
    bool isOverlay() const { return m_overlay; }
    // Sigma of the blur the host draws over the screens below this overlay
    // (0: drawn sharp). Only overlays have one.
    qreal backdropBlur() const { return m_backdropBlur; }
    // What the host builds: a QQmlComponent*, a QUrl or a url string.
    QVariant screen() const { return m_screen; }
    QVariantMap properties() const { return m_properties; }
    QQuickItem *item() const { return m_item; }

    bool closesOnEscape() const { return m_closesOnEscape; }
    // Normally set by the screen through its attached Navigator.closesOnEscape.
    void setClosesOnEscape(bool closes);
    QVariant escapeResult() const { return m_escapeResult; }
    void setEscapeResult(const QVariant &result);

    bool isCompleted() const { return m_completed; }
    // The value the route completed with; invalid when it completed with none.
    QVariant result() const { return m_result; }
    bool hasResult() const { return m_completed && m_result.isValid(); }

    // Completes with the route's result (invalid QVariant: no value). Returns
    // at once when the route has already completed. The waiting coroutine is
    // resumed from inside the completion, after the stack has settled, so it
    // is resumed even when the route is deleted right after (its navigator
    // going away).
    QCoro::Task<QVariant> awaitResult();

Q_SIGNALS:
    void completed(const QVariant &result);
    // Escape reached this route while it was on top and does not close it.
    void escapePressed();
    void propertiesChanged();
    // A replacement with the same key handed this route new properties.
    void propertiesReplaced();
    void itemChanged();
    void closesOnEscapeChanged();
    void escapeResultChanged();

private:
    friend class Navigator;
    struct Waiter {
        std::coroutine_handle<> handle;
        QVariant *result;
    };
    struct ResultAwaiter;
    NavigatorRoute(Navigator *navigator, const QVariant &screen, const QVariantMap &properties,
                   const RouteOptions &options);

    void complete(const QVariant &result);
    void replaceProperties(const QVariantMap &properties);
    void setItem(QQuickItem *item);
    void releaseItem();

    QVariant m_screen;
    QVariantMap m_properties;
    QString m_key;
    bool m_overlay = false;
    qreal m_backdropBlur = 0;
    bool m_closesOnEscape = false;
    QVariant m_escapeResult;
    bool m_completed = false;
    QVariant m_result;
    QPointer<QQuickItem> m_item;
    std::vector<Waiter> m_waiters;
};

} // namespace telvora
