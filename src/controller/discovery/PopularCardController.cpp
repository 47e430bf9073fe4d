/*
 * Keeps one card's item, size and screen, derives its texts and image from popular_cards on each
 * read, and passes taps and plays to the screen. Changing the item or size announces the derived
 * values through contentChanged. A play runs inside m_tasks, and the busy flag spans it.
 */
#include "controller/discovery/PopularCardController.h"

#include "controller/discovery/PopularCardRules.h"
#include "controller/discovery/PopularScreenController.h"
#include "model/catalog/OptionalVariant.h"

#include <utility>

namespace telvora {

namespace {

// The play, kept apart from the card: it holds only a guarded pointer to
// the screen, which may go while the card still shows (or the other way).
QCoro::Task<> playThroughScreen(QPointer<PopularScreenController> screen, PopularItemModel item)
{
    if (!screen)
        co_return;
    co_await screen->playItem(std::move(item));
}

} // namespace

PopularCardController::PopularCardController(QObject *parent)
    : QObject(parent)
{
}

PopularCardController::~PopularCardController()
{
    // Ends the scope so that a playAndWait still waiting stops at its ended() check and does not
    // write to the card.
    m_tasks.end();
}

void PopularCardController::setItem(const PopularItemModel &item)
{
    // The m_hasItem test lets the first item through even when it equals the default-constructed
    // m_item.
    if (m_hasItem && item == m_item)
        return;
    m_item = item;
    m_hasItem = true;
    Q_EMIT itemChanged();
    Q_EMIT contentChanged();
}

QVariant PopularCardController::itemValue() const
{
    return m_hasItem ? QVariant::fromValue(m_item) : QVariant();
}

void PopularCardController::setItemValue(const QVariant &item)
{
    // A value that yields no PopularItemModel leaves the current item in place.
    if (const auto value = variantValue<PopularItemModel>(item))
        setItem(*value);
}

void PopularCardController::setSize(PopularCardSize::Size size)
{
    if (size == m_size)
        return;
    m_size = size;
    Q_EMIT sizeChanged();
    Q_EMIT contentChanged();
}

void PopularCardController::setScreen(PopularScreenController *screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

QUrl PopularCardController::imageSource() const
{
    return m_hasItem ? popular_cards::imageSource(m_item, m_size) : QUrl();
}

QString PopularCardController::title() const
{
    return popular_cards::title(m_item);
}

QStringList PopularCardController::metaTexts() const
{
    return m_hasItem ? popular_cards::metaTexts(m_item) : QStringList();
}

QString PopularCardController::rankText() const
{
    return m_hasItem ? popular_cards::rankText(m_item) : QString();
}

QString PopularCardController::overview() const
{
    return popular_cards::overview(m_item);
}

void PopularCardController::_setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PopularCardController::open()
{
    // m_screen turns null by itself when the screen is destroyed, without a screenChanged, so it
    // is tested at each use.
    if (m_hasItem && m_screen)
        m_screen->openItem(m_item);
}

void PopularCardController::play()
{
    m_tasks.start(playAndWait());
}

QCoro::Task<> PopularCardController::playAndWait()
{
    if (m_busy || !m_hasItem || !m_screen)
        co_return;
    _setBusy(true);
    // The item is passed as a copy, so a setItem during the play does not alter what is played.
    // The outcome is asked only for ended(), so busy clears after a failed play as well as a
    // finished one.
    auto played = co_await m_tasks.attempt(playThroughScreen(m_screen, m_item));
    if (played.ended())
        co_return;
    _setBusy(false);
}

} // namespace telvora
