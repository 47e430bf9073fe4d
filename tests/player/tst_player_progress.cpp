// The player's progress as the stand-in records it: the screen with a
// scripted media player (positions set by the test, time on the fake clock)
// and the real catalog and playback services against the stand-in. The
// periodic saves, the save the leave waits for, the one before the next
// episode and the one at disposal.
#include "support/PlayerFakes.h"
#include "support/PlayerScene.h"

#include "core/ExitWork.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace std::chrono_literals;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

// One player screen over a scripted player and the program's services.
struct Screen {
    test::FakeClock clock;
    QPointer<test::FakeMediaPlayer> player;
    std::unique_ptr<PlayerScreenController> screen;

    Screen(const CatalogItemModel &item, const CatalogSourceModel &source)
    {
        PlayerScreenController::Services s;
        s.catalog = std::make_shared<const CatalogService>();
        s.playback = std::make_shared<const PlaybackService>();
        s.createPlayer = [this](QObject *parent) {
            player = new test::FakeMediaPlayer();
            player->setParent(parent);
            return player.data();
        };
        screen = std::make_unique<PlayerScreenController>(std::move(s));
        screen->setItem(item, source);
        screen->start();
        clock.advance(0);
        player->setPlaying(true);
        player->setBuffering(false);
    }
    // The save the screen starts as it goes runs on the fake clock's
    // timers: it ends before the clock does.
    ~Screen()
    {
        screen.reset();
        test::spinUntil([] { return ExitWork::pending() == 0; }, 5000);
    }
};

} // namespace

class TestPlayerProgress : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Standin> m_standin;
    std::optional<AuthSessionModel> m_session;

    CatalogSourceModel recorded(qint64 itemId, qint64 sourceId) const
    {
        for (const CatalogSourceModel &s : test::sourcesOf(*m_session, itemId)) {
            if (s.id == sourceId)
                return s;
        }
        return {};
    }
    // Spins until the stand-in has `seconds` for the source.
    bool recordedAt(qint64 itemId, qint64 sourceId, qint64 seconds) const
    {
        return test::spinUntil([&] { return recorded(itemId, sourceId).positionSeconds == seconds; }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
    }
    void cleanup()
    {
        QCOMPARE(ExitWork::pending(), 0);
        m_standin.reset();
    }

    void savesEveryFifteenSecondsAndOnLeaving()
    {
        const auto item = test::catalogItemOf(*m_session, ids::movieWithThreeGroups);
        QVERIFY(item);
        const CatalogSourceModel source = test::sourcesOf(*m_session, ids::movieWithThreeGroups).first();
        Screen s(*item, source);
        s.player->setDuration(30s);
        s.player->setPosition(7400ms);
        s.clock.advance(14000);
        QTest::qWait(300);
        QVERIFY(recorded(item->id, source.id).positionSeconds != 7);
        s.clock.advance(1000);
        QVERIFY(recordedAt(item->id, source.id, 7));
        QCOMPARE(recorded(item->id, source.id).durationSeconds, 30);

        s.player->setPosition(21900ms);
        s.clock.advance(15000);
        QVERIFY(recordedAt(item->id, source.id, 21));

        // Leaving waits for its save and hands the stand-in's record back.
        s.player->setPosition(28s);
        QSignalSpy finished(s.screen.get(), &PlayerScreenController::finished);
        s.screen->closePlayer();
        QVERIFY(finished.wait(5000));
        const auto result = variantValue<PlayerResult>(finished.first().first());
        QVERIFY(result && result->progress);
        QCOMPARE(result->progress->positionSeconds, 28);
        QVERIFY(result->progress->completedAt); // 93 %: the stand-in counts it seen
        QCOMPARE(recorded(item->id, source.id).positionSeconds, 28);
    }

    void savesBeforeTheNextEpisodeAndAtDisposal()
    {
        const auto item = test::catalogItemOf(*m_session, ids::showcaseSeries);
        QVERIFY(item);
        CatalogSourceModel first;
        for (const CatalogSourceModel &e : test::sourcesOf(*m_session, ids::showcaseSeries)) {
            if (e.seasonNumber == 1 && e.episodeNumber == 4)
                first = e;
        }
        QVERIFY(first.id > 0);
        Screen s(*item, first);
        QSignalSpy replaced(s.screen->next(), &NextEpisodeController::replaced);
        s.player->setDuration(40s);
        s.player->setPosition(10s);
        QVERIFY(test::spinUntil([&] { return s.screen->next()->episode().has_value(); }, 5000));
        const NextEpisodeModel next = *s.screen->next()->episode();
        QCOMPARE(next.source.seasonNumber, 1);
        QCOMPARE(next.source.episodeNumber, 5);
        // The autoplay saves first, then gives way.
        s.player->setPosition(38500ms);
        QVERIFY(replaced.wait(5000));
        QCOMPARE(recorded(item->id, first.id).positionSeconds, 38);

        // The next episode's screen saves once more as it goes.
        Screen n(next.item, next.source);
        n.player->setDuration(40s);
        n.player->setPosition(3500ms);
        n.screen.reset();
        QVERIFY(test::spinUntil([] { return ExitWork::pending() == 0; }, 5000));
        QCOMPARE(recorded(item->id, next.source.id).positionSeconds, 3);
    }
};

QTEST_GUILESS_MAIN(TestPlayerProgress)
#include "tst_player_progress.moc"
