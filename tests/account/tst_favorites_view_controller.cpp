// The favorites overlay's controller over a fake favorites service: the load
// and its states, overlapping reloads, the removal from a card (one toggle per
// press while it runs, the toggle's answer read, failures that change
// nothing), the title page it opens and the reload when that page closes,
// and its end, after which no late answer touches anything.

#include "AccountOverlayFixtures.h"

#include "controller/account/FavoritesViewController.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

using GroupsReply = Reply<FavoriteGroupsModel>;
using ToggleReply = Reply<bool>;

FavoriteGroupsModel groupsOf(int movies, int series, int tv)
{
    FavoriteGroupsModel groups;
    groups.movies = itemPage(1, movies, {.type = QStringLiteral("movie"), .favorite = true});
    groups.series = itemPage(301, series, {.type = QStringLiteral("series"), .favorite = true});
    groups.tv = itemPage(361, tv, {.type = QStringLiteral("live"), .favorite = true});
    return groups;
}

struct Fixture {
    std::shared_ptr<FakeFavoriteService> service = std::make_shared<FakeFavoriteService>();
    OverlayNavigator nav;
    std::unique_ptr<FavoritesViewController> controller;

    Fixture()
    {
        controller = std::make_unique<FavoritesViewController>(service);
        controller->setSession(overlaySession());
        controller->setNavigator(&nav.navigator);
    }
    void answerLists(const FavoriteGroupsModel &groups)
    {
        service->listCall.answer = [groups](const NoArgs &) { return GroupsReply::ready(groups); };
    }
    LoadFuture *future() const { return controller->future(); }
    QList<qint64> shownIds() const
    {
        return idsOf(controller->movies()->items()) + idsOf(controller->series()->items())
            + idsOf(controller->tv()->items());
    }
};

// The backend's favorites of one profile, answering both calls from the same
// set, so that a toggle of a card older than the server shows what it does.
struct FavoriteServer {
    QList<CatalogItemModel> catalog;
    QSet<qint64> favorites;

    void serve(FakeFavoriteService &service)
    {
        service.listCall.answer = [this](const NoArgs &) {
            FavoriteGroupsModel groups;
            for (const CatalogItemModel &item : catalog) {
                if (!favorites.contains(item.id))
                    continue;
                QList<CatalogItemModel> &group = item.contentType == QLatin1String("movie") ? groups.movies
                    : item.contentType == QLatin1String("series")                           ? groups.series
                                                                                            : groups.tv;
                group.append(item.copyWith({.isFavorite = true}));
            }
            return GroupsReply::ready(groups);
        };
        service.toggleCall.answer = [this](const qint64 &itemId) {
            const bool now = !favorites.contains(itemId);
            if (now)
                favorites.insert(itemId);
            else
                favorites.remove(itemId);
            return ToggleReply::ready(now);
        };
    }
};

// How a fake toggle answers: with the new state, or a failure.
enum class Toggle { Removed, Favorite, Fails };

} // namespace

Q_DECLARE_METATYPE(QList<Toggle>)
Q_DECLARE_METATYPE(telvora::FavoriteGroupsModel)

class TestFavoritesViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadStates_data()
    {
        QTest::addColumn<FavoriteGroupsModel>("groups");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<LoadFuture::Status>("status");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QList<int>>("counts");

        QTest::newRow("three groups")
            << groupsOf(3, 1, 2) << false << LoadFuture::Ready << false << QList<int>{3, 1, 2};
        // The other rows show their own empty views; the page is not empty.
        QTest::newRow("only movies") << groupsOf(2, 0, 0) << false << LoadFuture::Ready << false
                                     << QList<int>{2, 0, 0};
        QTest::newRow("none at all") << groupsOf(0, 0, 0) << false << LoadFuture::Ready << true
                                     << QList<int>{0, 0, 0};
        QTest::newRow("failed") << FavoriteGroupsModel{} << true << LoadFuture::Failed << true
                                << QList<int>{0, 0, 0};
    }
    void loadStates()
    {
        QFETCH(FavoriteGroupsModel, groups);
        QFETCH(bool, fails);
        QFETCH(LoadFuture::Status, status);
        QFETCH(bool, empty);
        QFETCH(QList<int>, counts);

        Fixture f;
        f.service->listCall.holdAll();
        f.controller->reload();
        QCOMPARE(f.service->listCall.count(), 1);
        QCOMPARE(f.service->listCall.tokens.last(), overlayToken);
        QVERIFY(f.future()->isPending());

        const QString message = QStringLiteral("Sem conexao com o servidor (teste).");
        if (fails)
            f.service->listCall.last()->fail(message, Failure::Kind::server);
        else
            f.service->listCall.last()->resolve(groups);
        QCOMPARE(f.future()->status(), status);
        QCOMPARE(f.future()->errorMessage(), fails ? message : QString());
        QCOMPARE(f.controller->isEmpty(), empty);
        QCOMPARE((QList<int>{f.controller->movies()->count(), f.controller->series()->count(),
                             f.controller->tv()->count()}),
                 counts);
        if (!fails)
            QCOMPARE(f.controller->movies()->items(), groups.movies);

        // A retry after a failure loads again and shows its answer.
        if (fails) {
            f.answerLists(groupsOf(1, 1, 1));
            f.controller->reload();
            QVERIFY(f.future()->isReady());
            QCOMPARE(f.shownIds(), (QList<qint64>{1, 301, 361}));
        }
    }

    // Of two loads on their way only the later one is shown, whichever
    // answers first.
    void newerLoadWins_data()
    {
        QTest::addColumn<bool>("olderAnswersLast");
        QTest::newRow("older answers last") << true;
        QTest::newRow("older answers first") << false;
    }
    void newerLoadWins()
    {
        QFETCH(bool, olderAnswersLast);
        Fixture f;
        f.service->listCall.holdAll();
        f.controller->reload();
        f.controller->reload();
        QCOMPARE(f.service->listCall.count(), 2);
        const auto older = f.service->listCall.replies.at(0);
        const auto newer = f.service->listCall.replies.at(1);

        if (olderAnswersLast) {
            newer->resolve(groupsOf(0, 1, 0));
            older->resolve(groupsOf(3, 0, 0));
        } else {
            older->fail(QStringLiteral("antiga"));
            QVERIFY(f.future()->isPending());
            QVERIFY(f.future()->errorMessage().isEmpty());
            newer->resolve(groupsOf(0, 1, 0));
        }
        QVERIFY(f.future()->isReady());
        QCOMPARE(f.shownIds(), QList<qint64>{301});
    }

    // What a removal sends and whether the page reloads, by the toggles'
    // answers: a title that is a favorite after the toggle (its card was
    // older than the server) is toggled once more, once; a failure leaves
    // the page as it was.
    void removal_data()
    {
        QTest::addColumn<QList<Toggle>>("answers");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("reloads");

        QTest::newRow("removed") << QList<Toggle>{Toggle::Removed} << 1 << true;
        QTest::newRow("made a favorite again, then removed")
            << QList<Toggle>{Toggle::Favorite, Toggle::Removed} << 2 << true;
        QTest::newRow("a favorite after both toggles")
            << QList<Toggle>{Toggle::Favorite, Toggle::Favorite} << 2 << true;
        QTest::newRow("failed") << QList<Toggle>{Toggle::Fails} << 1 << false;
        QTest::newRow("second toggle failed") << QList<Toggle>{Toggle::Favorite, Toggle::Fails} << 2 << false;
    }
    void removal()
    {
        QFETCH(QList<Toggle>, answers);
        QFETCH(int, toggles);
        QFETCH(bool, reloads);

        Fixture f;
        f.answerLists(groupsOf(2, 1, 1));
        f.controller->reload();
        const CatalogItemModel card = f.controller->movies()->items().at(1);
        f.service->toggleCall.answer = [&answers](const qint64 &) {
            const Toggle next = answers.isEmpty() ? Toggle::Fails : answers.takeFirst();
            if (next == Toggle::Fails)
                return ToggleReply::failing(QStringLiteral("Falha (teste)."), Failure::Kind::server);
            return ToggleReply::ready(next == Toggle::Favorite);
        };
        f.answerLists(groupsOf(1, 1, 1));
        QSignalSpy statuses(f.future(), &LoadFuture::statusChanged);

        f.controller->removeFavorite(card);
        QCOMPARE(f.service->toggleCall.count(), toggles);
        for (const qint64 id : f.service->toggleCall.args)
            QCOMPARE(id, card.id);
        QCOMPARE(f.service->toggleCall.tokens.last(), overlayToken);
        QVERIFY(!f.controller->isRemoving(card.id));
        QCOMPARE(f.service->listCall.count(), reloads ? 2 : 1);
        // Nothing is shown for a failure: the page stays as it was.
        QVERIFY(f.future()->isReady());
        QVERIFY(f.future()->errorMessage().isEmpty());
        QCOMPARE(f.shownIds(), reloads ? (QList<qint64>{1, 301, 361}) : (QList<qint64>{1, 2, 301, 361}));
        QCOMPARE(statuses.count(), reloads ? 2 : 0);
    }

    // The card's title was un-starred elsewhere (its page) while the overlay
    // still showed it: its star removes it, rather than making it a
    // favorite again.
    void staleCardEndsNotFavorite()
    {
        Fixture f;
        FavoriteServer server;
        server.catalog = groupsOf(2, 1, 0).movies + groupsOf(2, 1, 0).series;
        server.favorites = {1, 2, 301};
        server.serve(*f.service);
        f.controller->reload();
        QCOMPARE(f.shownIds(), (QList<qint64>{1, 2, 301}));

        server.favorites.remove(2);
        f.controller->removeFavorite(f.controller->movies()->items().at(1));

        QVERIFY(!server.favorites.contains(2));
        QCOMPARE(f.shownIds(), (QList<qint64>{1, 301}));
        QCOMPARE(f.service->toggleCall.count(), 2);
    }

    // While a removal runs its card's star sends nothing more; another
    // card's removal goes on by itself.
    void pressingTwiceSendsOneToggle()
    {
        Fixture f;
        f.answerLists(groupsOf(2, 1, 0));
        f.controller->reload();
        f.service->toggleCall.holdAll();
        QSignalSpy removing(f.controller.get(), &FavoritesViewController::removingChanged);
        const CatalogItemModel first = f.controller->movies()->items().at(0);
        const CatalogItemModel other = f.controller->series()->items().at(0);

        f.controller->removeFavorite(first);
        f.controller->removeFavorite(first);
        QCOMPARE(f.service->toggleCall.count(), 1);
        QVERIFY(f.controller->isRemoving(first.id));
        QCOMPARE(f.controller->removingIds(), QVariantList{first.id});

        f.controller->removeFavorite(other);
        QCOMPARE(f.service->toggleCall.count(), 2);
        QCOMPARE(f.controller->removingIds(), (QVariantList{first.id, other.id}));

        f.service->toggleCall.replies.at(0)->resolve(false);
        QVERIFY(!f.controller->isRemoving(first.id));
        QVERIFY(f.controller->isRemoving(other.id));
        f.service->toggleCall.replies.at(1)->resolve(false);
        QVERIFY(f.controller->removingIds().isEmpty());
        QCOMPARE(removing.count(), 4);
    }

    // A title's page opens with the session and the card's title, one at a
    // time; when it closes the page loads again, so that what changed there
    // shows here.
    void titlePageReloadsWhenItCloses()
    {
        Fixture f;
        FavoriteServer server;
        server.catalog = groupsOf(2, 0, 0).movies;
        server.favorites = {1, 2};
        server.serve(*f.service);
        f.controller->reload();
        const CatalogItemModel card = f.controller->movies()->items().at(0);

        f.controller->openTitle(card);
        QVERIFY(f.controller->titleOpen());
        NavigatorRoute *page = f.nav.top();
        QCOMPARE(f.nav.navigator.depth(), 2);
        QCOMPARE(page->screen().toUrl(), AppRoutes::catalogDetail());
        QVERIFY(!page->isOverlay());
        QCOMPARE(page->properties().value(QStringLiteral("item")).value<CatalogItemModel>(), card);
        QCOMPARE(page->properties().value(QStringLiteral("session")).value<AuthSessionModel>(),
                 overlaySession());

        f.controller->openTitle(f.controller->movies()->items().at(1));
        QCOMPARE(f.nav.navigator.depth(), 2);

        // Un-starred on its page.
        server.favorites.remove(1);
        QVERIFY(f.nav.navigator.pop(AppRoutes::catalogDetailResult(false)));
        QVERIFY(!f.controller->titleOpen());
        QCOMPARE(f.service->listCall.count(), 2);
        QCOMPARE(f.shownIds(), QList<qint64>{2});

        f.controller->openTitle(f.controller->movies()->items().at(0));
        QCOMPARE(f.nav.navigator.depth(), 2);
    }

    // Gone while a load and a removal wait: their answers touch nothing.
    void endDropsLateAnswers()
    {
        Fixture f;
        f.answerLists(groupsOf(1, 0, 0));
        f.controller->reload();
        f.service->listCall.holdAll();
        f.service->toggleCall.holdAll();
        f.controller->removeFavorite(f.controller->movies()->items().at(0));
        f.controller->reload();
        f.controller->openTitle(f.controller->movies()->items().at(0));

        f.controller.reset();
        f.service->toggleCall.last()->resolve(false);
        f.service->listCall.last()->resolve(groupsOf(2, 2, 2));
        QVERIFY(f.nav.navigator.pop());
        QCOMPARE(f.service->listCall.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFavoritesViewController)
#include "tst_favorites_view_controller.moc"
