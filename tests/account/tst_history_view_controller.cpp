// The history overlay's controller over a fake history service: the load and
// its states, the search (sent on Enter, the clear button and a reload,
// never by typing alone, with no timer), overlapping loads, the tiles' roles
// and the title page it opens.

#include "AccountOverlayFixtures.h"

#include "controller/account/HistoryViewController.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

using EntriesReply = Reply<QList<HistoryEntryModel>>;

// Builds one history entry around a catalogue item. With only an item and a completion time it
// stands for a film; season, episode and episode title turn it into an episode.
HistoryEntryModel entryOf(const CatalogItemModel &item, const std::optional<QString> &completedAt,
                          const QString &rawTitle = QStringLiteral("fonte"),
                          std::optional<qint64> season = std::nullopt,
                          std::optional<qint64> episode = std::nullopt,
                          std::optional<QString> episodeTitle = std::nullopt)
{
    HistoryEntryModel entry;
    entry.item = item;
    entry.progress.completedAt = completedAt;
    // Tests whether a completion time is present, not what it holds, so an empty string still
    // gives 100 percent while std::nullopt gives 40.
    entry.progress.progressPercent = completedAt ? 100 : 40;
    entry.source.rawTitle = rawTitle;
    entry.source.seasonNumber = season;
    entry.source.episodeNumber = episode;
    entry.source.episodeTitle = std::move(episodeTitle);
    return entry;
}

// Makes completed entries whose ids start at firstId, so entries(1, 50) is the single id 50 and
// entries(0) is an empty list. Tests pick different first ids to tell one answer from another.
QList<HistoryEntryModel> entries(int count, qint64 firstId = 1)
{
    QList<HistoryEntryModel> list;
    for (const CatalogItemModel &item : itemPage(firstId, count))
        list.append(entryOf(item, QStringLiteral("2024-03-09 21:15:00")));
    return list;
}

// Keeps the model's order, so comparing the result checks which answer is shown and how its rows
// are ordered.
QList<qint64> idsOfEntries(const HistoryEntryListModel *model)
{
    QList<qint64> ids;
    for (const HistoryEntryModel &entry : model->entries())
        ids.append(entry.item.id);
    return ids;
}

// Members are destroyed in reverse order, so the controller goes before the navigator it holds a
// plain pointer to. Keep controller declared last.
struct Fixture {
    std::shared_ptr<FakeHistoryService> service = std::make_shared<FakeHistoryService>();
    OverlayNavigator nav;
    std::unique_ptr<HistoryViewController> controller;

    // Wires the controller but sends no request: searchSendsOnlyWhenAsked finds a single query
    // after its first reload. Each test therefore sets up the fake's answers before it asks for a
    // load.
    Fixture()
    {
        controller = std::make_unique<HistoryViewController>(service);
        controller->setSession(overlaySession());
        controller->setNavigator(&nav.navigator);
    }
    LoadFuture *future() const { return controller->future(); }
    // One string per request, in the order sent. An empty string is a request for the unfiltered
    // history.
    QStringList queries() const { return service->watchedCall.args; }
};

} // namespace

class TestHistoryViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadStates_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<LoadFuture::Status>("status");

        QTest::newRow("entries") << 3 << false << LoadFuture::Ready;
        // An empty history is a successful load, so it must end in Ready and not in Failed.
        QTest::newRow("none") << 0 << false << LoadFuture::Ready;
        QTest::newRow("failed") << 0 << true << LoadFuture::Failed;
    }
    void loadStates()
    {
        QFETCH(int, count);
        QFETCH(bool, fails);
        QFETCH(LoadFuture::Status, status);

        Fixture f;
        // Holding comes before the reload; otherwise the request could be answered at once and the
        // pending state would be missed.
        f.service->watchedCall.holdAll();
        f.controller->reload();
        QVERIFY(f.future()->isPending());
        // Comparing the whole list checks both that one request went out and that it carried the
        // session's token.
        QCOMPARE(f.service->watchedCall.tokens, QStringList{overlayToken});

        const QString message = QStringLiteral("A sessao expirou (teste).");
        if (fails)
            f.service->watchedCall.last()->fail(message, Failure::Kind::sessionExpired);
        else
            f.service->watchedCall.last()->resolve(entries(count));
        QCOMPARE(f.future()->status(), status);
        // The error text must be empty after a success, including the one that returned no
        // entries.
        QCOMPARE(f.future()->errorMessage(), fails ? message : QString());
        QCOMPARE(f.controller->entries()->count(), count);
    }

    // Typing only holds the text, however long the user waits; Enter, a
    // reload ("Atualizar") and the clear button each send one search with
    // the text as it stands then.
    void searchSendsOnlyWhenAsked()
    {
        // The clock is installed before the controller exists, so a timer started at any moment of
        // the controller's life would be counted.
        FakeClock clock;
        Fixture f;
        f.controller->reload();
        QCOMPARE(f.queries(), QStringList{QString()});

        // The spy starts after the first reload and so counts changes made by typing alone: three
        // different texts, three signals.
        QSignalSpy text(f.controller.get(), &HistoryViewController::searchTextChanged);
        for (const QString &typed : {QStringLiteral("d"), QStringLiteral("du"), QStringLiteral("duna")})
            f.controller->setSearchText(typed);
        // A full minute outlasts any plausible typing delay. The query count must still be the 1
        // from the first reload.
        clock.advance(60000);
        QCOMPARE(f.queries().size(), 1);
        QCOMPARE(clock.timerStarts(), 0);
        QCOMPARE(text.count(), 3);

        f.controller->submitSearch();
        QCOMPARE(f.queries(), (QStringList{QString(), QStringLiteral("duna")}));
        f.controller->setSearchText(QStringLiteral("duna 2"));
        // The text "duna 2" was set but not submitted. A reload picks it up all the same, because
        // it reads the current text and not the last one searched.
        f.controller->reload();
        QCOMPARE(f.queries().last(), QStringLiteral("duna 2"));

        // Clearing does two things in one call: it empties the text and sends the fourth query,
        // with no submitSearch needed.
        f.controller->clearSearch();
        QCOMPARE(f.controller->searchText(), QString());
        QCOMPARE(f.queries(),
                 (QStringList{QString(), QStringLiteral("duna"), QStringLiteral("duna 2"), QString()}));
        QCOMPARE(clock.timerStarts(), 0);
    }

    // A search that finds nothing empties the list; clearing it shows the
    // whole history again.
    void emptySearchThenClear()
    {
        Fixture f;
        // Answers by the query's content and at once: the empty query gets four entries, any other
        // gets none. The counts can then be compared straight after each call.
        f.service->watchedCall.answer = [](const QString &query) {
            return EntriesReply::ready(query.isEmpty() ? entries(4) : QList<HistoryEntryModel>{});
        };
        f.controller->reload();
        QCOMPARE(f.controller->entries()->count(), 4);
        f.controller->setSearchText(QStringLiteral("zzqxw"));
        f.controller->submitSearch();
        // No matches is still a ready result, so the overlay can tell it from a failure.
        QVERIFY(f.future()->isReady());
        QCOMPARE(f.controller->entries()->count(), 0);
        f.controller->clearSearch();
        QCOMPARE(f.controller->entries()->count(), 4);
    }

    // Of two searches on their way only the later one is shown.
    void newerSearchWins_data()
    {
        QTest::addColumn<bool>("olderAnswersLast");
        QTest::newRow("older answers last") << true;
        QTest::newRow("older answers first") << false;
    }
    void newerSearchWins()
    {
        QFETCH(bool, olderAnswersLast);
        Fixture f;
        // Both requests have to stay open together, otherwise the first would finish before the
        // second was sent and nothing would overlap.
        f.service->watchedCall.holdAll();
        f.controller->setSearchText(QStringLiteral("a"));
        f.controller->submitSearch();
        f.controller->setSearchText(QStringLiteral("ab"));
        f.controller->submitSearch();
        // Replies are indexed in sending order: 0 belongs to "a" and 1 to "ab".
        const auto older = f.service->watchedCall.replies.at(0);
        const auto newer = f.service->watchedCall.replies.at(1);
        if (olderAnswersLast) {
            // The two answers differ in size and ids, 50 against a range from 10, so the final
            // list shows whose answer was kept.
            newer->resolve(entries(1, 50));
            older->resolve(entries(3, 10));
        } else {
            older->resolve(entries(3, 10));
            // The older answer is dropped on arrival: it neither ends the pending state nor puts
            // its three entries in the list for a moment.
            QVERIFY(f.future()->isPending());
            QCOMPARE(f.controller->entries()->count(), 0);
            newer->resolve(entries(1, 50));
        }
        QVERIFY(f.future()->isReady());
        QCOMPARE(idsOfEntries(f.controller->entries()), QList<qint64>{50});
    }

    // What a tile reads from the list: the subtitle, the completion date
    // (none without a completion time) and the rating.
    void tileRoles_data()
    {
        QTest::addColumn<HistoryEntryModel>("entry");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("dateLabel");
        QTest::addColumn<QString>("ratingText");

        CatalogItemModel series = catalogItem(
            301, {.type = QStringLiteral("series"), .category = QStringLiteral("Drama")});
        // The rating is shown with one decimal and rounded, so 8.46 reads "8.5".
        series.tmdbRating = 8.46;
        // Season 1 and episode 5 are padded to two digits, and the episode text takes the place of
        // the category "Drama". The stored date 2024-03-09 is shown day first and without its
        // time.
        QTest::newRow("episode") << entryOf(series, QStringLiteral("2024-03-09 21:15:00"),
                                            QStringLiteral("Serie S01E05"), 1, 5, QStringLiteral("Piloto"))
                                 << "T01:E05 - Piloto"
                                 << "09/03/2024"
                                 << "8.5";
        // With no episode data and no category given, the subtitle falls back to "Filme". The
        // missing rating gives an empty text, not a zero.
        QTest::newRow("movie without completion time") << entryOf(catalogItem(7), std::nullopt) << "Filme"
                                                       << ""
                                                       << "";
        QTest::newRow("blank completion time") << entryOf(catalogItem(7), QString()) << "Filme"
                                               << ""
                                               << "";
        // Text that cannot be read as a date is shown as it came, so "ontem" stays "ontem".
        QTest::newRow("completion time that is no date")
            << entryOf(catalogItem(8, {.category = QStringLiteral("Acao")}), QStringLiteral("ontem"))
            << "Acao"
            << "ontem"
            << "";
    }
    void tileRoles()
    {
        QFETCH(HistoryEntryModel, entry);
        QFETCH(QString, subtitle);
        QFETCH(QString, dateLabel);
        QFETCH(QString, ratingText);

        Fixture f;
        // The tester is attached before the load so that it watches the rows arrive and checks the
        // model's signals as well as its final state.
        QAbstractItemModelTester tester(f.controller->entries(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Returns the same entry twice. Equal entries must stay separate rows, and reading row 1
        // shows that the roles honour the index.
        f.service->watchedCall.answer = [entry](const QString &) {
            return EntriesReply::ready({entry, entry});
        };
        f.controller->reload();
        HistoryEntryListModel *model = f.controller->entries();
        QCOMPARE(model->count(), 2);
        const QHash<int, QByteArray> names = model->roleNames();
        // Looks a role up by its name, which is how a QML delegate reaches it, so a renamed role
        // fails here too.
        const auto role = [&](const QByteArray &name) {
            return model->data(model->index(1), names.key(name));
        };
        QCOMPARE(role("title").toString(), entry.item.title);
        QCOMPARE(role("subtitle").toString(), subtitle);
        QCOMPARE(role("dateLabel").toString(), dateLabel);
        QCOMPARE(role("ratingText").toString(), ratingText);
        QCOMPARE(role("item").value<CatalogItemModel>(), entry.item);
    }

    // A tile opens its title's page with the session, one page at a time.
    void openTitleOneAtATime()
    {
        Fixture f;
        f.service->watchedCall.answer = [](const QString &) { return EntriesReply::ready(entries(2)); };
        f.controller->reload();
        const CatalogItemModel first = f.controller->entries()->entries().at(0).item;

        f.controller->openTitle(first);
        f.controller->openTitle(f.controller->entries()->entries().at(1).item);
        // The base route counts as 1 and the first page makes 2. The second openTitle comes while
        // that page is open and is ignored, otherwise the depth would be 3.
        QCOMPARE(f.nav.navigator.depth(), 2);
        NavigatorRoute *page = f.nav.top();
        QCOMPARE(page->screen().toUrl(), AppRoutes::catalogDetail());
        QCOMPARE(page->properties().value(QStringLiteral("item")).value<CatalogItemModel>(), first);
        QCOMPARE(page->properties().value(QStringLiteral("session")).value<AuthSessionModel>(),
                 overlaySession());

        // Leaving the page must release the guard. The same title can then be opened again, which
        // brings the depth from 1 back to 2.
        QVERIFY(f.nav.navigator.pop());
        QVERIFY(!f.controller->titleOpen());
        f.controller->openTitle(first);
        QCOMPARE(f.nav.navigator.depth(), 2);
    }
};

// Runs on a QCoreApplication without a GUI, so the routes are checked as data and no screen is
// loaded.
QTEST_GUILESS_MAIN(TestHistoryViewController)
#include "tst_history_view_controller.moc"
