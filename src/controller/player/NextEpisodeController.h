#pragma once

#include "core/TaskScope.h"
#include "model/catalog/NextEpisodeModel.h"
#include "service/catalog/CatalogService.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;
class PlayerScreenHost;

// The player screen's next episode: the query for it once a series'
// episode nears its end (45 s left), the card with its countdown (from 20 s
// left) and its place, the autoplay (at 1 s left), the card's "cancel", and
// the replacement of the screen's route by the next episode's player.
//
// The card's place follows the controls (raised above the control bar while
// they show) but never moves from under the pointer nor in front of one on
// its way (player_rules::nextEpisodeCardRaised); the view hands it the
// screen's size and the card's height.
//
// Owned by PlayerScreenController (QML: controller.next), which tells it of
// every position and state change and disposes it with the screen: from then
// on its timer is stopped and no late answer touches anything. UI thread only.
class NextEpisodeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player screen")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // N / 20 of the countdown bar.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The card's distance from the bottom edge.
    Q_PROPERTY(double bottomMargin READ bottomMargin NOTIFY changed)
    // What the card's place is decided over: the screen's size and the
    // card's height, as the view lays them out.
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY layoutChanged)
    Q_PROPERTY(double cardHeight READ cardHeight WRITE setCardHeight NOTIFY layoutChanged)

public:
    using milliseconds = std::chrono::milliseconds;

    static constexpr qint64 querySeconds = 45;
    static constexpr qint64 promptSeconds = 20;
    static constexpr qint64 autoplaySeconds = 1;

    NextEpisodeController(PlayerScreenHost &host, std::shared_ptr<const CatalogService> catalog,
                          QObject *parent = nullptr);
    ~NextEpisodeController() override;

    // The card's play button and its cancel.
    Q_INVOKABLE void playNow();
    Q_INVOKABLE void dismiss();

    // The screen's position moved: the query and the autoplay, when due.
    void positionUpdated();
    // The screen's state changed: the card follows.
    void refresh();
    // The pointer at `at` over the screen; false when it was already there.
    bool pointerMoved(QPointF at);
    void dispose();

    bool visible() const { return m_card.visible; }
    QString line() const { return m_card.line; }
    QString title() const { return m_card.title; }
    double progress() const { return m_card.progress; }
    bool raised() const { return m_card.raised; }
    double bottomMargin() const;
    QSizeF screenSize() const { return m_screenSize; }
    void setScreenSize(QSizeF size);
    double cardHeight() const { return m_cardHeight; }
    void setCardHeight(double height);

    const std::optional<NextEpisodeModel> &episode() const { return m_episode; }
    bool requested() const { return m_requested; }
    bool dismissed() const { return m_dismissed; }
    bool opening() const { return m_opening; }

    // The rules, on the screen's current state.
    milliseconds _timeUntilEnd() const;
    bool _canUseAutoplay() const;
    bool _shouldShowPrompt() const;

Q_SIGNALS:
    void changed();
    void layoutChanged();
    // The card appeared: its play button takes the focus.
    void focusRequested();
    // The screen gave way to a player of the next episode.
    void replaced(const QVariant &item, const QVariant &source);

private:
    struct Card {
        bool visible = false;
        QString line;
        QString title;
        double progress = 0;
        // Above the control bar; starts so, as the controls show at first.
        bool raised = true;
        bool operator==(const Card &) const = default;
    };

    bool _alive() const;
    QCoro::Task<> _load(QString token);
    QCoro::Task<> _playNow();

    PlayerScreenHost &m_host;
    std::shared_ptr<const CatalogService> m_catalog;
    // Runs from each pointer movement until the pointer has rested.
    ClockTimer *m_pointerRestTimer;
    std::optional<QPointF> m_pointer;
    QSizeF m_screenSize;
    double m_cardHeight = 0;
    bool m_requested = false;
    bool m_dismissed = false;
    bool m_opening = false;
    bool m_disposed = false;
    std::optional<NextEpisodeModel> m_episode;
    Card m_card;
    TaskScope m_tasks;
};

} // namespace telvora
