#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace telvora {

class ClockTimer;

// The trending banner's slide rotation: which slide is current, the move to
// another one (the view animates it), and the timer that turns to the next
// slide every 7 s on the program's clock.
//
// The view tells it how many slides there are (`count`), whether its page
// view exists (`attached`), whether the banner is on screen (`shown`) and
// which page became current as the view moved (pageBecameCurrent), by an
// animation or by a swipe. A tick moves only while shown, attached and with
// two or more slides; manual moves do not restart the timer, and the pointer
// over the banner does not hold it.
//
// Made by the banner with it; its timer is its child, so it ends with the
// banner (or earlier with dispose()). UI thread only.
class TrendingBannerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(bool attached READ isAttached WRITE setAttached NOTIFY attachedChanged)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool rotating READ isRotating NOTIFY rotatingChanged)

public:
    static constexpr int rotationPeriodMs = 7000;
    static constexpr int slideMoveMs = 320;

    explicit TrendingBannerController(QObject *parent = nullptr);
    ~TrendingBannerController() override;

    int count() const { return m_count; }
    void setCount(int count);
    bool isAttached() const { return m_attached; }
    void setAttached(bool attached);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    int currentIndex() const { return m_currentIndex; }
    bool isRotating() const;

    // Starts the periodic rotation, replacing a running one.
    Q_INVOKABLE void startRotation();
    // Asks the view to move to `index` (kept within the slides); nothing
    // while detached or without slides.
    Q_INVOKABLE void goTo(int index);
    Q_INVOKABLE void goNext();
    Q_INVOKABLE void goPrevious();
    // The view's current page changed.
    Q_INVOKABLE void pageBecameCurrent(int index);
    // Stops the rotation for good. Idempotent.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void countChanged();
    void attachedChanged();
    void shownChanged();
    void hoveredChanged();
    void currentIndexChanged();
    void rotatingChanged();
    // The view animates to `index` in slideMoveMs, ease-out cubic.
    void moveRequested(int index, int durationMs);

private:
    void _tick();

    ClockTimer *m_rotation = nullptr;
    int m_count = 0;
    int m_currentIndex = 0;
    bool m_attached = false;
    bool m_shown = false;
    bool m_hovered = false;
    bool m_disposed = false;
};

} // namespace telvora
