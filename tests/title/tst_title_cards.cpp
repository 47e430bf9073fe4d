/*
 * Loads a season carousel and an episode carousel into a window with made-up rows, then checks
 * what the cards draw and how they answer the mouse. Test functions build their own Scene, look
 * items up by object name and read their properties, since the items are known here only as
 * QQuickItem. Distances between items are measured in scene coordinates. Pointer tests follow a
 * fixed order: move onto a card, wait until the fading control has settled, and only then click
 * it. Scroll tests likewise wait for the row to arrive before they compare positions.
 */
#include "support/TitleCardsScene.h"

#include "app/AppTheme.h"
#include "support/SceneWaits.h"
#include "support/TaskRunner.h"
#include "widget/MaterialIcons.h"

#include <QFont>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace telvora;
using test::EpisodeRow;
using test::SeasonRow;

namespace {

// The theme's entries the cards draw with.
const QColor kPrimaryText = AppTheme().textPrimary;
// Each constant reads its own temporary AppTheme during static initialisation, before QTEST_MAIN
// creates the application. The expected colours are therefore those of a default-built theme, and
// the scene has to draw with the same values.
const QColor kSecondary = AppTheme().textSecondary;
const QColor kAccent = AppTheme().accent;
const QColor kSuccess = AppTheme().statusSuccess;
const QColor kBadgeStar = AppTheme().mediaBadgeStar;
const int kHeadingSize = AppTheme().headlineSmallSize;

// The two carousels in a window, with lookups of their cards and parts.
class Scene : public test::QmlScene
{
public:
    // This overload hides the base class's load(), so a test with its own document has to call
    // QmlScene::load() by its qualified name. Expected widths in the scrolling test rest on the
    // default width of 1000.
    bool load(const QList<SeasonRow> &seasons, const QList<EpisodeRow> &episodes,
              QSize size = QSize(1000, 760))
    {
        return QmlScene::load(
            test::carouselsDocument(test::seasonsModel(seasons), test::episodesModel(episodes)), size);
    }
    QQuickItem *seasons() const { return find(u"seasons"); }
    QQuickItem *episodes() const { return find(u"episodes"); }
    // Reads the inner scrolling item that the carousel exposes as its "list" property. The tests
    // take contentX, originX and contentWidth from it.
    QQuickItem *list(QQuickItem *carousel) const { return carousel->property("list").value<QQuickItem *>(); }

    // A carousel's cards from left to right.
    QList<QQuickItem *> cards(QQuickItem *carousel) const
    {
        // Whatever is not the season carousel counts as the episode one. That also works for a
        // document that holds an episode carousel alone, as in wheelOverTheRow().
        const bool ofSeasons = carousel == seasons();
        QList<QQuickItem *> all = findAll(ofSeasons ? u"seasonCard" : u"episodeCard", carousel);
        // Tests address cards by index, so the order must be the one on screen and not the one in
        // which the items were found. Comparing x works because the cards of one row are placed in
        // the same coordinate system.
        std::sort(all.begin(), all.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        return all;
    }
    // Searches below the given card only, because every card of a row has parts with the same
    // names.
    QQuickItem *part(QQuickItem *card, QStringView name) const { return find(name, card); }

    // Takes a point in window coordinates and rounds it to whole pixels.
    void moveTo(QPointF point) const { QTest::mouseMove(window(), point.toPoint()); }
    // The pointer where no row reacts to it.
    void rest() const { moveTo(QPointF(2, window()->height() - 2)); }
    // The centre is worked out at the time of the call, so a card that is still moving has to come
    // to rest first.
    void hover(QQuickItem *item) const { moveTo(sceneRect(item).center()); }
};

// An item without a "color" property gives an invalid QColor, which differs from the theme colours
// it is compared with.
QColor colorOf(QQuickItem *item)
{
    return item->property("color").value<QColor>();
}

// A fading item has come to rest fully shown or gone: nothing animates any
// more (a fade that is about to start has started) and it is so.
bool settles(QQuickWindow *window, QQuickItem *item, bool shown)
{
    // The two cases are not mirror images: shown needs full opacity as well as visibility, while
    // gone needs the item to be invisible, so one that has faded to zero but is still visible does
    // not count.
    const auto isSo = [&] {
        return shown ? item->isVisible() && item->opacity() == 1.0 : !item->isVisible();
    };
    // The state is asked for twice on purpose. A toggle that is about to fade in is still hidden
    // at the first check and would pass as gone; after the quiet period the second check sees
    // where it ended.
    return test::spinUntil(isSo, 3000) && test::waitForQuiet(window, 200, 3000) && isSo();
}

// The row has stopped at `contentX`.
bool scrollsTo(QQuickItem *list, qreal contentX)
{
    // Succeeds at the first reading within half a pixel of the target. Where the resting position
    // matters, the caller goes on to wait for a quiet window and compares exactly.
    return test::spinUntil([&] { return qAbs(list->property("contentX").toReal() - contentX) < 0.5; }, 3000);
}

// The largest contentX the row can have. It is counted from originX, because a list's content need
// not start at 0. For ten episode cards in a 952 px row it is originX + 2262 - 952 = originX +
// 1310; a row shorter than its view gets originX itself.
qreal maxContentX(QQuickItem *list)
{
    return list->property("originX").toReal()
        + qMax<qreal>(0, list->property("contentWidth").toReal() - list->width());
}

// The season numbers are 0, 1 and 3, so the last card's number differs from its position and a
// mix-up of the two shows in the tap tests. Each call returns a new list, which a test may change
// before loading it.
QList<SeasonRow> threeSeasons()
{
    return {
        {0, QStringLiteral("Especiais"), QString(), 2, false, false, false},
        {1, QStringLiteral("Temporada 1"), QString(), 10, true, true, false},
        {3, QStringLiteral("Temporada 3"), QString(), 8, false, false, false},
    };
}

} // namespace

// Keeps no state between tests. Qt Test takes the rows from a slot ending in _data and runs the
// slot of the same name without that ending once for each row.
class TestTitleCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seasonRowWithoutSeasonsIsOnlyItsNote();
    void episodeRowWithoutEpisodesKeepsItsHeading();
    void seasonCardsShowTheirSeasons();
    void episodeCardMarks_data();
    void episodeCardMarks();
    void watchedToggleFollowsHoverAndState_data();
    void watchedToggleFollowsHoverAndState();
    void busyToggleIgnoresPresses();
    void tapsForwardTheirEntry_data();
    void tapsForwardTheirEntry();
    void arrowsOnlyAboveThreeCards_data();
    void arrowsOnlyAboveThreeCards();
    void arrowsScrollByTheVisibleWidth();
    void scrollToStaysWithinTheRow();
    void rowIsDraggedSideways();
    void wheelOverTheRow_data();
    void wheelOverTheRow();
};

void TestTitleCards::seasonRowWithoutSeasonsIsOnlyItsNote()
{
    Scene s;
    QVERIFY(s.load({}, test::plainEpisodes(2)));
    // The search is limited to the season carousel because the episode carousel has an item of the
    // same name.
    QQuickItem *note = s.find(u"sectionEmptyText", s.seasons());
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QCOMPARE(note->property("text").toString(), QStringLiteral("Temporadas ainda nao enriquecidas."));
    QCOMPARE(colorOf(note), kSecondary);
    // Heading and row are still created when there are no seasons; they are hidden, so both
    // lookups must find an item.
    QVERIFY(!s.find(u"sectionTitle", s.seasons())->isVisible());
    QVERIFY(!s.find(u"sectionRow", s.seasons())->isVisible());
    // The section is as high as the text: the episode row follows it at once.
    QCOMPARE(s.seasons()->height(), note->height());
    // Its episodes are still listed.
    QCOMPARE(s.cards(s.episodes()).size(), 2);
}

void TestTitleCards::episodeRowWithoutEpisodesKeepsItsHeading()
{
    Scene s;
    QVERIFY(s.load(threeSeasons(), {}));
    QQuickItem *title = s.find(u"sectionTitle", s.episodes());
    QVERIFY(title->isVisible());
    QCOMPARE(title->property("text").toString(), QStringLiteral("Episodios"));
    // An empty episode row behaves differently from an empty season row: heading and row stay
    // visible, and neither of the two notes below appears.
    QVERIFY(s.find(u"sectionRow", s.episodes())->isVisible());
    QVERIFY(!s.find(u"sectionEmptyText", s.episodes())->isVisible());
    QVERIFY(!s.find(u"sectionEmptyNote", s.episodes())->isVisible());
    QCOMPARE(s.episodes()->property("count").toInt(), 0);
}

void TestTitleCards::seasonCardsShowTheirSeasons()
{
    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(1)));
    QQuickItem *title = s.find(u"sectionTitle", s.seasons());
    QCOMPARE(title->property("text").toString(), QStringLiteral("Temporadas"));
    // The whole font is read as one value. pixelSize() gives -1 for a font sized in points, so the
    // comparison also requires that the heading is sized in pixels.
    const QFont font = title->property("font").value<QFont>();
    QCOMPARE(font.pixelSize(), kHeadingSize);
    QCOMPARE(font.weight(), QFont::Black);
    QCOMPARE(colorOf(title), kPrimaryText);
    QQuickItem *row = s.find(u"sectionRow", s.seasons());
    QCOMPARE(row->height(), 260.0);
    // Title and row may have different parents, so their own y values could not be subtracted;
    // scene rectangles can.
    QCOMPARE(Scene::sceneRect(row).top() - Scene::sceneRect(title).bottom(), 16.0);

    const QList<QQuickItem *> cards = s.cards(s.seasons());
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards[0]->width(), 180.0);
    QCOMPARE(cards[0]->height(), row->height()); // the cards fill the row
    // One step from card to card is 180 + 18 = 198 px, the same distance that
    // scrollToStaysWithinTheRow() asks the season row to scroll.
    QCOMPARE(cards[1]->x() - cards[0]->x(), cards[0]->width() + 18.0);
    QCOMPARE(s.part(cards[1], u"seasonName")->property("text").toString(), QStringLiteral("Temporada 1"));
    QQuickItem *count = s.part(cards[1], u"seasonEpisodeCount");
    // The number comes from the second row of threeSeasons(), which holds 10.
    QCOMPARE(count->property("text").toString(), QStringLiteral("10 episodios"));
    QCOMPARE(count->property("font").value<QFont>().pixelSize(), 12);
    QCOMPARE(colorOf(count), kSecondary);

    // Only the chosen season is outlined.
    QList<bool> outlined;
    // Gathers one flag per card, so that a single comparison covers both the outline that must
    // show and those that must not.
    for (QQuickItem *card : cards)
        outlined << s.part(card, u"selectedBorder")->isVisible();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(outlined, (QList<bool>{false, true, false}));
    QQuickItem *outline = s.part(cards[1], u"outline");
    QCOMPARE(outline->property("radius").toReal(), 14.0);
    // In QML, border is a grouped property. It has to be fetched as an object first, and the
    // colour is then read from that object.
    QCOMPARE(outline->property("border").value<QObject *>()->property("color").value<QColor>(), kAccent);
}

void TestTitleCards::episodeCardMarks_data()
{
    // The columns progress and rating are input; bar says whether the track must be visible and
    // fraction how much of it must be filled.
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<double>("fraction");

    QTest::newRow("started, rated") << 0.4 << QStringLiteral("8.4") << true << 0.4;
    QTest::newRow("played to the end but not watched") << 1.0 << QString() << true << 1.0;
    // Zero and negative progress are different cases: 0 shows an empty track, while -1 in the next
    // row shows no track.
    QTest::newRow("not started") << 0.0 << QStringLiteral("7.0") << true << 0.0;
    QTest::newRow("no bar") << -1.0 << QString() << false << 0.0;
}

void TestTitleCards::episodeCardMarks()
{
    QFETCH(double, progress);
    QFETCH(QString, rating);
    QFETCH(bool, bar);
    QFETCH(double, fraction);

    // Only the second episode is changed. The first stays plain, and the checks on cards[0] prove
    // that the marks belong to one card and not to the whole row.
    QList<EpisodeRow> rows = test::plainEpisodes(2);
    rows[1].progress = progress;
    rows[1].rating = rating;
    rows[1].selected = true;
    Scene s;
    QVERIFY(s.load(threeSeasons(), rows));
    const QList<QQuickItem *> cards = s.cards(s.episodes());
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[1]->width(), 210.0);
    QCOMPARE(s.part(cards[1], u"episodeLabel")->property("text").toString(), QStringLiteral("T01 E02"));
    QCOMPARE(s.part(cards[1], u"episodeSubtitle")->property("text").toString(), QStringLiteral("Episodio 2"));

    QQuickItem *track = s.part(cards[1], u"episodeProgress");
    QCOMPARE(track->isVisible(), bar);
    QVERIFY(!s.part(cards[0], u"episodeProgress")->isVisible());
    // Geometry is checked only for a visible track; in the "no bar" row its fraction has no
    // meaning.
    if (bar) {
        const QRectF image = Scene::sceneRect(s.part(cards[1], u"episodeImageArea"));
        const QRectF t = Scene::sceneRect(track);
        // The differences are written so that a positive number means the track lies inside the
        // image: 6 px from each side and 7 px above the bottom edge.
        QCOMPARE(t.left() - image.left(), 6.0);
        QCOMPARE(image.right() - t.right(), 6.0);
        QCOMPARE(image.bottom() - t.bottom(), 7.0);
        QCOMPARE(t.height(), 3.0);
        QQuickItem *value = s.part(cards[1], u"episodeProgressValue");
        // The fill is measured against the track and not against the image. A track of 200 px at
        // 0.4, for example, needs a fill of 80 px.
        QCOMPARE(value->width(), t.width() * fraction);
        QCOMPARE(colorOf(value), kAccent);
    }

    QQuickItem *badge = s.part(cards[1], u"ratingBadge");
    // An empty rating hides the badge but the item still exists, so it can be looked up in every
    // data row.
    QCOMPARE(badge->isVisible(), !rating.isEmpty());
    QVERIFY(!s.part(cards[0], u"ratingBadge")->isVisible());
    if (!rating.isEmpty()) {
        QCOMPARE(s.part(badge, u"badgeText")->property("text").toString(), rating);
        // The icon is drawn as text in an icon font, so what can be compared is the glyph that
        // stands for "star".
        QCOMPARE(s.part(badge, u"badgeIcon")->property("text").toString(),
                 MaterialIcons::glyphFor(QStringLiteral("star")));
        QCOMPARE(colorOf(s.part(badge, u"badgeIcon")), kBadgeStar);
        const QRectF image = Scene::sceneRect(s.part(cards[1], u"episodeImageArea"));
        QCOMPARE(Scene::sceneRect(badge).topLeft() - image.topLeft(), QPointF(8, 8));
    }

    QVERIFY(s.part(cards[1], u"selectedBorder")->isVisible());
    QVERIFY(!s.part(cards[0], u"selectedBorder")->isVisible());
    // Episode cards are rounded with a radius of 16, season cards with 14.
    QCOMPARE(s.part(cards[1], u"outline")->property("radius").toReal(), 16.0);
}

void TestTitleCards::watchedToggleFollowsHoverAndState_data()
{
    // One body serves both kinds of card; seasonRow picks the carousel, and with it the part names
    // and tooltip texts.
    QTest::addColumn<bool>("seasonRow");
    QTest::addColumn<bool>("watched");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("tooltip");

    // A tooltip names what a press would do, not the present state. A watched entry therefore
    // expects the "nao assistida" text, and an unwatched one the text that offers to mark it.
    const QString seasonOff = QStringLiteral("Marcar temporada como nao assistida");
    const QString seasonOn = QStringLiteral("Marcar temporada como assistida");
    const QString episodeOff = QStringLiteral("Marcar como nao assistido");
    const QString episodeOn = QStringLiteral("Marcar como assistido");
    // In all rows, shown equals watched or hovered: an unwatched entry offers its toggle only
    // under the pointer, a watched one keeps it as a mark.
    QTest::newRow("season, not watched, pointer away") << true << false << false << false << seasonOn;
    QTest::newRow("season, not watched, pointer over") << true << false << true << true << seasonOn;
    QTest::newRow("season, watched, pointer away") << true << true << false << true << seasonOff;
    QTest::newRow("episode, not watched, pointer away") << false << false << false << false << episodeOn;
    QTest::newRow("episode, not watched, pointer over") << false << false << true << true << episodeOn;
    QTest::newRow("episode, watched, pointer away") << false << true << false << true << episodeOff;
    QTest::newRow("episode, watched, pointer over") << false << true << true << true << episodeOff;
}

void TestTitleCards::watchedToggleFollowsHoverAndState()
{
    QFETCH(bool, seasonRow);
    QFETCH(bool, watched);
    QFETCH(bool, hovered);
    QFETCH(bool, shown);
    QFETCH(QString, tooltip);

    // Both lists get the same flag on their third entry, so the test can take card 2 from either
    // carousel.
    QList<SeasonRow> seasons = threeSeasons();
    seasons[2].watched = watched;
    QList<EpisodeRow> episodes = test::plainEpisodes(3);
    episodes[2].watched = watched;
    Scene s;
    QVERIFY(s.load(seasons, episodes));
    // Parks the pointer before anything is read; otherwise a "pointer away" row could start with
    // the pointer on a card.
    s.rest();
    QQuickItem *card = s.cards(seasonRow ? s.seasons() : s.episodes())[2];
    QQuickItem *toggle = s.part(card, u"watchedToggle");
    if (hovered)
        s.hover(card);
    // Waits in both directions: for the fade to finish when the toggle must show, and for it to be
    // really gone when it must not.
    QVERIFY(settles(s.window(), toggle, shown));
    QCOMPARE(card->property("hovered").toBool(), hovered);
    QCOMPARE(toggle->property("tooltip").toString(), tooltip);
    QCOMPARE(toggle->width(), 34.0);
    QCOMPARE(toggle->height(), 34.0);
    QQuickItem *icon = s.part(toggle, u"icon");
    QCOMPARE(icon->property("text").toString(),
             MaterialIcons::glyphFor(watched ? QStringLiteral("done_all") : QStringLiteral("check")));
    QCOMPARE(colorOf(icon), watched ? kSuccess : kSecondary);
    QCOMPARE(icon->property("size").toReal(), 19.0);

    // 8 px in from the image's bottom right corner.
    const QRectF image = Scene::sceneRect(
        s.part(card, seasonRow ? u"seasonPosterArea" : u"episodeImageArea"));
    // Subtracting the toggle's corner from the image's gives (8, 8) only if the toggle lies inside
    // the image on both axes.
    QCOMPARE(image.bottomRight() - Scene::sceneRect(toggle).bottomRight(), QPointF(8, 8));

    // Moving onto the toggle keeps the card hovered; leaving hides it again
    // unless the entry is watched.
    s.hover(card);
    // Under the pointer the toggle must show whatever the watched flag says, hence the constant
    // true.
    QVERIFY(settles(s.window(), toggle, true));
    // The toggle lies on top of the card. If the card lost its hover here, the toggle of an
    // unwatched entry would fade out under the pointer before it could be pressed.
    s.hover(toggle);
    QVERIFY(card->property("hovered").toBool());
    s.rest();
    // With the pointer away again, only the watched flag decides.
    QVERIFY(settles(s.window(), toggle, watched));
}

void TestTitleCards::busyToggleIgnoresPresses()
{
    QList<SeasonRow> seasons = threeSeasons();
    seasons[1].busy = true;
    QList<EpisodeRow> episodes = test::plainEpisodes(2);
    // This episode is watched as well as busy, so its toggle shows even without the pointer, and
    // only the busy flag can be what stops the press.
    episodes[0].watched = true;
    episodes[0].busy = true;
    Scene s;
    QVERIFY(s.load(seasons, episodes));
    // The carousels are plain QQuickItem pointers here, with no C++ member to name, so the spies
    // take their signals as text signatures.
    QSignalSpy seasonToggled(s.seasons(), SIGNAL(seasonWatchedToggled(int)));
    QSignalSpy seasonTapped(s.seasons(), SIGNAL(seasonTapped(int)));
    QSignalSpy episodeToggled(s.episodes(), SIGNAL(episodeWatchedToggled(int)));
    QSignalSpy episodeTapped(s.episodes(), SIGNAL(episodeTapped(int)));

    // One busy card from each carousel goes through the same steps: hover, settle, click.
    for (QQuickItem *card : {s.cards(s.seasons())[1], s.cards(s.episodes())[0]}) {
        QQuickItem *toggle = s.part(card, u"watchedToggle");
        s.hover(card);
        // The click has to land on a fully shown toggle. On a hidden one it would prove nothing
        // about being busy.
        QVERIFY(settles(s.window(), toggle, true));
        QVERIFY(!toggle->property("pressable").toBool());
        test::clickOn(s.window(), toggle);
    }
    // Read after both clicks, so a signal from either card would show up here.
    QCOMPARE(seasonToggled.size(), 0);
    QCOMPARE(episodeToggled.size(), 0);
    // The press goes to nothing else either.
    QCOMPARE(seasonTapped.size(), 0);
    QCOMPARE(episodeTapped.size(), 0);

    // The card next to it still takes its toggle.
    QQuickItem *other = s.cards(s.episodes())[1];
    // The counter-check: the same hover, wait and click on an entry that is not busy does give a
    // signal, so the zeros above are not due to clicks that miss.
    s.hover(other);
    QVERIFY(settles(s.window(), s.part(other, u"watchedToggle"), true));
    test::clickOn(s.window(), s.part(other, u"watchedToggle"));
    QCOMPARE(episodeToggled.size(), 1);
}

void TestTitleCards::tapsForwardTheirEntry_data()
{
    // The column card is the position in the row, and argument is the value the signal must carry
    // for it.
    QTest::addColumn<bool>("seasonRow");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("argument");

    // Seasons go by their number (here 0, 1, 3), episodes by their place.
    QTest::newRow("season card") << true << 2 << 3;
    // Season 0 is a real season number. It has to be passed on like the others and not be taken
    // for "none".
    QTest::newRow("specials' card") << true << 0 << 0;
    QTest::newRow("episode card") << false << 2 << 2;
    QTest::newRow("first episode card") << false << 0 << 0;
}

void TestTitleCards::tapsForwardTheirEntry()
{
    QFETCH(bool, seasonRow);
    QFETCH(int, card);
    QFETCH(int, argument);

    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(3)));
    QQuickItem *carousel = seasonRow ? s.seasons() : s.episodes();
    // The signals of the two carousels have different names but the same int argument, so the
    // checks below need no further distinction.
    QSignalSpy tapped(carousel, seasonRow ? SIGNAL(seasonTapped(int)) : SIGNAL(episodeTapped(int)));
    QSignalSpy toggled(carousel,
                       seasonRow ? SIGNAL(seasonWatchedToggled(int)) : SIGNAL(episodeWatchedToggled(int)));
    QQuickItem *target = s.cards(carousel)[card];

    // The name below the image is part of the card.
    test::clickOn(s.window(), s.part(target, seasonRow ? u"seasonName" : u"episodeLabel"));
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(tapped.first().first().toInt(), argument);
    // Name and image must both lead to the same entry; the spy's count rises from 1 to 2 and the
    // last argument is compared again.
    test::clickOn(s.window(), s.part(target, seasonRow ? u"seasonPosterArea" : u"episodeImageArea"));
    QCOMPARE(tapped.size(), 2);
    QCOMPARE(tapped.last().first().toInt(), argument);
    QCOMPARE(toggled.size(), 0);

    QQuickItem *toggle = s.part(target, u"watchedToggle");
    // No separate hover is needed, because the click on the image has left the pointer on the
    // card. These entries are not watched, so the toggle shows only for that reason.
    QVERIFY(settles(s.window(), toggle, true));
    test::clickOn(s.window(), toggle);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.first().first().toInt(), argument);
    // The toggle's press is not also a tap on the card.
    QCOMPARE(tapped.size(), 2);
}

void TestTitleCards::arrowsOnlyAboveThreeCards_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("arrows");

    // 3 and 4 are the two sides of the limit; 12 stands for a long row.
    QTest::newRow("3 cards") << 3 << false;
    QTest::newRow("4 cards") << 4 << true;
    QTest::newRow("12 cards") << 12 << true;
}

void TestTitleCards::arrowsOnlyAboveThreeCards()
{
    QFETCH(int, count);
    QFETCH(bool, arrows);

    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(count)));
    // The pointer goes to rest first, because the arrows must be seen hidden before a hover brings
    // them out.
    s.rest();
    QQuickItem *left = s.find(u"sectionArrowLeft", s.episodes());
    QQuickItem *right = s.find(u"sectionArrowRight", s.episodes());
    QVERIFY(left && right);
    // Hidden while the pointer is elsewhere, whatever the count.
    QVERIFY(!left->isVisible() && !right->isVisible());

    // The second card exists for each tested count, the smallest being 3.
    s.hover(s.cards(s.episodes())[1]);
    QCOMPARE(s.episodes()->property("hovered").toBool(), true);
    // With three cards this waits for the arrows to be still hidden after the hover, so one that
    // fades in late is noticed too.
    QVERIFY(settles(s.window(), left, arrows));
    QVERIFY(settles(s.window(), right, arrows));
    // The season row (3 cards) has none under the pointer either.
    s.hover(s.cards(s.seasons())[1]);
    QVERIFY(settles(s.window(), s.find(u"sectionArrowRight", s.seasons()), false));
    if (!arrows)
        return;

    // The pointer has just been on the season row, so the episode row's arrows have to be brought
    // back before they are measured.
    s.hover(s.cards(s.episodes())[1]);
    QVERIFY(settles(s.window(), right, true));
    QCOMPARE(left->property("tooltip").toString(), QStringLiteral("Rolar para esquerda"));
    QCOMPARE(right->property("tooltip").toString(), QStringLiteral("Rolar para direita"));
    QCOMPARE(QSizeF(right->width(), right->height()), QSizeF(42, 42));
    // At the middle of the row's sides.
    const QRectF row = Scene::sceneRect(s.find(u"sectionRow", s.episodes()));
    // The arrows sit flush with the row's outer edges: left edge on left edge, right edge on right
    // edge.
    QCOMPARE(Scene::sceneRect(left).left(), row.left());
    QCOMPARE(Scene::sceneRect(right).right(), row.right());
    QCOMPARE(Scene::sceneRect(right).center().y(), row.center().y());
    // Moving onto an arrow keeps it there.
    s.hover(right);
    QVERIFY(settles(s.window(), right, true));
    QVERIFY(right->isEnabled());
}

void TestTitleCards::arrowsScrollByTheVisibleWidth()
{
    // 10 cards of 210 px, 18 px apart, in the row 24 px in from each side.
    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(10)));
    QQuickItem *list = s.list(s.episodes());
    // The window is 1000 px wide, so the row shows 1000 - 48 = 952 px at a time.
    QCOMPARE(list->width(), s.window()->width() - 2 * 24.0);
    const qreal start = list->property("originX").toReal();
    const qreal end = maxContentX(list);
    // The cards take 2100 + 162 = 2262 px. Less the visible 952, that leaves 1310 px to scroll,
    // which is less than two full steps.
    QCOMPARE(end - start, 10 * 210.0 + 9 * 18.0 - list->width());
    QQuickItem *left = s.find(u"sectionArrowLeft", s.episodes());
    QQuickItem *right = s.find(u"sectionArrowRight", s.episodes());
    s.hover(s.cards(s.episodes())[1]);
    // The arrows can be clicked only while the row is hovered, so the test waits for them before
    // the first press.
    QVERIFY(settles(s.window(), right, true));

    // At the start, left stays at the start.
    test::clickOn(s.window(), left);
    QVERIFY(scrollsTo(list, start));
    test::clickOn(s.window(), right);
    QVERIFY(scrollsTo(list, start + list->width())); // by the visible width
    // The next step would pass the end: it stops there, and stays there.
    test::clickOn(s.window(), right);
    // Two full steps would be 1904 px from the start, but the row must stop at 1310.
    QVERIFY(scrollsTo(list, end));
    test::clickOn(s.window(), right);
    QVERIFY(scrollsTo(list, end));
    // The position already matched before this click, so scrollsTo() alone would return at once.
    // Waiting for quiet gives a movement past the end time to show.
    QVERIFY(test::waitForQuiet(s.window()));
    QCOMPARE(list->property("contentX").toReal(), end);
    test::clickOn(s.window(), left);
    // A step back is counted from the end, not from the previous stop: 1310 - 952 = 358 px from
    // the start.
    QVERIFY(scrollsTo(list, end - list->width()));
}

void TestTitleCards::scrollToStaysWithinTheRow()
{
    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(10)));
    QObject *carousel = s.episodes();
    QQuickItem *list = s.list(s.episodes());
    const qreal start = list->property("originX").toReal();

    // Targets are multiples of 228, the 210 px card plus its 18 px gap. The QML function takes
    // untyped arguments, so they are handed over as QVariant.
    QMetaObject::invokeMethod(carousel, "scrollTo", Q_ARG(QVariant, 5 * 228), Q_ARG(QVariant, 360));
    // A second call replaces the first while it runs.
    QMetaObject::invokeMethod(carousel, "scrollTo", Q_ARG(QVariant, 228), Q_ARG(QVariant, 320));
    // The first call asked for 1140 px. Coming to rest at 228 shows that it no longer pulls on the
    // row.
    QVERIFY(scrollsTo(list, start + 228));
    QVERIFY(test::waitForQuiet(s.window()));
    QCOMPARE(list->property("contentX").toReal(), start + 228);

    // 9 * 228 = 2052 px lies beyond the 1310 px the row can scroll, so it has to end at
    // maxContentX().
    QMetaObject::invokeMethod(carousel, "scrollTo", Q_ARG(QVariant, 9 * 228), Q_ARG(QVariant, 360));
    QVERIFY(scrollsTo(list, maxContentX(list)));
    QMetaObject::invokeMethod(carousel, "scrollTo", Q_ARG(QVariant, -100), Q_ARG(QVariant, 0));
    // Compared without waiting: with 0 as the second argument the row must be in place when the
    // call returns. The target of -100 is raised to the start.
    QCOMPARE(list->property("contentX").toReal(), start);

    // A row of three cards in a wide window does not scroll at all.
    QObject *seasons = s.seasons();
    QQuickItem *seasonList = s.list(s.seasons());
    // Three season cards take 3 * 180 + 2 * 18 = 576 px and fit in the window, so even a target of
    // one card step leaves the row at its origin.
    QMetaObject::invokeMethod(seasons, "scrollTo", Q_ARG(QVariant, 198), Q_ARG(QVariant, 0));
    QCOMPARE(seasonList->property("contentX").toReal(), seasonList->property("originX").toReal());
}

void TestTitleCards::rowIsDraggedSideways()
{
    Scene s;
    QVERIFY(s.load(threeSeasons(), test::plainEpisodes(10)));
    QSignalSpy tapped(s.episodes(), SIGNAL(episodeTapped(int)));
    QQuickItem *list = s.list(s.episodes());
    const qreal start = list->property("contentX").toReal();
    // The third card's centre is more than 300 px from the window's left edge, so the whole drag
    // stays inside the window.
    const QPoint from = Scene::sceneRect(s.cards(s.episodes())[2]).center().toPoint();

    // The drag starts on a card and not in a gap, so that a tap would be reported if the row let
    // the press through.
    QTest::mousePress(s.window(), Qt::LeftButton, {}, from);
    // Ten moves of 30 px each, all counted from the press point, end 300 px to the left. The
    // pauses between them let the row follow as it would a hand.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(s.window(), from - QPoint(step * 30, 0), 10);
    QTest::mouseRelease(s.window(), Qt::LeftButton, {}, from - QPoint(300, 0), 10);
    // The row may glide on after the release, so its position is read only when the window is
    // quiet.
    QVERIFY(test::waitForQuiet(s.window()));
    // Only a lower bound is asked for: part of the 300 px can go into recognising the drag, and
    // gliding can add to the distance.
    QVERIFY(list->property("contentX").toReal() > start + 200);
    // A drag is not a tap.
    QCOMPARE(tapped.size(), 0);
}

void TestTitleCards::wheelOverTheRow_data()
{
    // In Qt's units 120 is one notch of an ordinary wheel. A negative y turns towards the user,
    // which scrolls down, and a negative x scrolls to the right.
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<bool>("rowMoves");
    QTest::addColumn<bool>("pageMoves");

    // Up and down goes on to the page that holds the row; sideways moves the row.
    QTest::newRow("down") << QPoint(0, -120) << false << true;
    QTest::newRow("sideways") << QPoint(-120, 0) << true << false;
}

void TestTitleCards::wheelOverTheRow()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(bool, rowMoves);
    QFETCH(bool, pageMoves);

    Scene s;
    // Uses its own document, because the carousel has to lie in a scrolling page to show where an
    // unused wheel turn goes. With 3000 px of content in a 600 px window the page has room to
    // move.
    const QString document = QStringLiteral(
                                 "Flickable {\n"
                                 "    objectName: 'page'; contentHeight: 3000\n"
                                 "    EpisodeCarousel { objectName: 'episodes'; y: 40; width: 900; "
                                 "episodes: %1 }\n"
                                 "}\n")
                                 .arg(test::episodesModel(test::plainEpisodes(10)));
    // The qualified call reaches the base class's loader; Scene's own load() would build the
    // document with the two carousels instead.
    QVERIFY(s.QmlScene::load(document, QSize(1000, 600)));
    QQuickItem *page = s.find(u"page");
    QQuickItem *list = s.list(s.episodes());
    const qreal rowStart = list->property("contentX").toReal();
    const QPoint over = Scene::sceneRect(s.cards(s.episodes())[1]).center().toPoint();
    s.moveTo(over);
    // The pixel delta is left empty, so the event carries only the angle, like that of a wheel
    // with notches.
    QWheelEvent wheel(over, s.window()->mapToGlobal(over), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The event is delivered at once, but the scrolling it starts may run on, hence the wait
    // before positions are read.
    QGuiApplication::sendEvent(s.window(), &wheel);
    QVERIFY(test::waitForQuiet(s.window()));
    // Both positions are checked in each data row, so a turn that moves the row and the page
    // together fails as well.
    QCOMPARE(list->property("contentX").toReal() > rowStart, rowMoves);
    QCOMPARE(page->property("contentY").toReal() > 0, pageMoves);
}

QTEST_MAIN(TestTitleCards)
#include "tst_title_cards.moc"
