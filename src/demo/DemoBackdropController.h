#pragma once

#include "demo/DemoCatalog.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

namespace telvora {

class ClockTimer;

// What the pre-home backdrop shows and when it changes: the demo catalogue,
// the featured item on the hero (rotating every 7 s) and the poster card
// width for the strip. The QML backdrop only draws from it.
//
// Each backdrop has its own controller; it starts at the first featured item
// and its rotation runs from the moment the backdrop appears (QML component
// completion, or start()) until it goes away (destruction, or stop()). A
// tick while the backdrop is not shown (`shown` false: hidden under another
// screen, or its window hidden) changes nothing, so nobody redraws a picture
// that is not seen.
class DemoBackdropController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(telvora::DemoMediaItem currentItem READ currentItem NOTIFY currentIndexChanged)
    Q_PROPERTY(QVariantList featured READ featured CONSTANT)
    Q_PROPERTY(QVariantList stripItems READ stripItems CONSTANT)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

public:
    static constexpr int rotationIntervalMs = 7000;

    explicit DemoBackdropController(QObject *parent = nullptr);
    ~DemoBackdropController() override;

    int currentIndex() const { return m_index; }
    DemoMediaItem currentItem() const;
    QVariantList featured() const;
    QVariantList stripItems() const;
    const DemoCatalog &catalog() const { return m_catalog; }
    bool isRunning() const;
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    // Width of one poster card for the strip's available width:
    // (width - 173.12) / 11.82, clamped to 138..156, so that 11.82 cards and
    // their 16 px gaps fill the width inside that range.
    static double posterCardWidth(double availableWidth);
    Q_INVOKABLE double cardWidth(double availableWidth) const { return posterCardWidth(availableWidth); }

    // The backdrop appeared: any running rotation is cancelled and a new 7 s
    // period starts.
    Q_INVOKABLE void start();
    // The backdrop went away: the rotation stops.
    Q_INVOKABLE void stop();

    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void currentIndexChanged();
    void runningChanged();
    void shownChanged();

private:
    void advance();

    DemoCatalog m_catalog;
    int m_index = 0;
    bool m_shown = true;
    QPointer<ClockTimer> m_timer;
};

} // namespace telvora
