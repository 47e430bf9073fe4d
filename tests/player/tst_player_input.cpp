// The player's input as tables, without a player: which intents the keys,
// the wheel, a horizontal drag and the keyboard-seek burst emit for what the
// screen reads at that moment, and that a disposed input emits none.
#include "controller/player/PlayerInput.h"
#include "support/FakeClock.h"

#include <QTest>

using namespace telvora;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Intents are compared as text, so times are written as a bare count of milliseconds: a 70 s
// preview reads "70000". Coarser durations such as 60s convert without loss on the way in.
QString ms(milliseconds value)
{
    return QString::number(value.count());
}

// With no default label, a compiler can warn when a panel is added to the enum but not here. None,
// or a value outside the cases, falls through to "none".
QString panelName(PlayerPanel::Value panel)
{
    switch (panel) {
    case PlayerPanel::Quality: return QStringLiteral("quality");
    case PlayerPanel::Cast: return QStringLiteral("cast");
    case PlayerPanel::Diagnostic: return QStringLiteral("diagnostic");
    case PlayerPanel::None: break;
    }
    return QStringLiteral("none");
}

// One input over a reading the test sets; every intent is written down in
// order. Like the screen, a preview's intents show in the reading.
struct Input {
    // Declared before the input, so it is built first and destroyed after it. Tests move time only
    // through this clock and never sleep.
    test::FakeClock clock;
    // The starting point behind the expected numbers in the tables: 60 s into 30 minutes, volume
    // 50, speed 1. A row that expects "volume 55" or "preview 70000 10000" is counted from here,
    // so changing a default changes those rows.
    PlayerInput::Reading reading{.alive = true,
                                 .ready = true,
                                 .live = false,
                                 .position = 60s,
                                 .duration = 30min,
                                 .volume = 50,
                                 .speed = 1};
    // The input gets a function rather than a snapshot, so a test can change the reading between
    // two calls, or while a burst is waiting, and the input sees the new values the next time it
    // asks.
    PlayerInput input{[this] { return reading; }};
    QStringList intents;

    // The lambdas are connected without a context object, so they run directly inside the emit. By
    // the time a call such as handleKey returns, its intents are in the list and the reading is
    // already updated.
    Input()
    {
        // Builds a handler for the signals that carry no argument. The text is captured by value
        // because the string passed in is gone once the connect statement ends.
        const auto note = [this](const QString &intent) { return [this, intent] { intents << intent; }; };
        QObject::connect(&input, &PlayerInput::playToggled, note(QStringLiteral("play")));
        QObject::connect(&input, &PlayerInput::fullscreenToggled, note(QStringLiteral("fullscreen")));
        QObject::connect(&input, &PlayerInput::muteToggled, note(QStringLiteral("mute")));
        QObject::connect(&input, &PlayerInput::escapePressed, note(QStringLiteral("escape")));
        QObject::connect(&input, &PlayerInput::liveSeekRefused, note(QStringLiteral("live")));
        // A drop ends the preview but leaves seekPreview at its last value; only previewing says
        // whether that value counts.
        QObject::connect(&input, &PlayerInput::keyboardSeekDropped, [this] {
            intents << QStringLiteral("drop");
            reading.previewing = false;
        });
        QObject::connect(&input, &PlayerInput::panelToggled, [this](PlayerPanel::Value panel) {
            intents << QStringLiteral("panel ") + panelName(panel);
        });
        // The volume is recorded but not written back to the reading, so the next change would
        // again be counted from 50. A double prints in its short form here: 55 gives "55", 0.75
        // gives "0.75".
        QObject::connect(&input, &PlayerInput::volumeRequested,
                         [this](double volume) { intents << QStringLiteral("volume %1").arg(volume); });
        QObject::connect(&input, &PlayerInput::speedRequested,
                         [this](double speed) { intents << QStringLiteral("speed %1").arg(speed); });
        QObject::connect(&input, &PlayerInput::seekByRequested,
                         [this](milliseconds step) { intents << QStringLiteral("seekBy ") + ms(step); });
        QObject::connect(&input, &PlayerInput::seekToRequested,
                         [this](milliseconds target) { intents << QStringLiteral("seekTo ") + ms(target); });
        // The first number is the position to show, the second the burst's running total. Both are
        // recorded because they can disagree at the ends of the video, where the position is
        // clamped and the total is not.
        QObject::connect(&input, &PlayerInput::keyboardSeekPreviewed,
                         [this](milliseconds preview, milliseconds total) {
                             intents << QStringLiteral("preview %1 %2").arg(ms(preview), ms(total));
                             reading.previewing = true;
                             reading.seekPreview = preview;
                         });
        QObject::connect(&input, &PlayerInput::keyboardSeekCommitted, [this](milliseconds target) {
            intents << QStringLiteral("commit ") + ms(target);
            reading.previewing = false;
        });
        // Sets the preview back to the current position, so a target left over from an earlier
        // preview can't be mistaken for this drag's.
        QObject::connect(&input, &PlayerInput::dragBegan, [this] {
            intents << QStringLiteral("dragBegan");
            reading.previewing = false;
            reading.seekPreview = reading.position;
        });
        QObject::connect(&input, &PlayerInput::dragPreviewed, [this](milliseconds preview) {
            intents << QStringLiteral("dragPreview ") + ms(preview);
            reading.previewing = true;
            reading.seekPreview = preview;
        });
        QObject::connect(&input, &PlayerInput::dragFinished, [this] {
            intents << QStringLiteral("dragFinished");
            reading.previewing = false;
        });
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot named with _data fills the table for the one
// without it. Each run builds its own Input, so no intents, pending burst or clock time carry over
// from one row to the next.
class TestPlayerInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data()
    {
        // A row's values must have exactly the column's type, or Qt Test stops on the mismatch.
        // That is why the rows wrap key and modifier constants in int() and a zero duration in
        // qint64().
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QStringList>("intents");

        const int none = 0;
        const qint64 halfHour = 1800000;
        QTest::newRow("space plays or pauses")
            << int(Qt::Key_Space) << none << true << false << halfHour << true << QStringList{"play"};
        QTest::newRow("f: full screen")
            << int(Qt::Key_F) << none << true << false << halfHour << true << QStringList{"fullscreen"};
        QTest::newRow("alt+return: full screen") << int(Qt::Key_Return) << int(Qt::AltModifier) << true
                                                 << false << halfHour << true << QStringList{"fullscreen"};
        QTest::newRow("alt+enter: full screen") << int(Qt::Key_Enter) << int(Qt::AltModifier) << true << false
                                                << halfHour << true << QStringList{"fullscreen"};
        // Only the Alt modifier makes Return a player key. Unhandled means false is returned and
        // no intent is emitted.
        QTest::newRow("return alone is not the player's")
            << int(Qt::Key_Return) << none << true << false << halfHour << false << QStringList();
        QTest::newRow("m: mute") << int(Qt::Key_M) << none << true << false << halfHour << true
                                 << QStringList{"mute"};
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << true << false << halfHour << true
                                << QStringList{"escape"};
        QTest::newRow("up: 5 louder")
            << int(Qt::Key_Up) << none << true << false << halfHour << true << QStringList{"volume 55"};
        QTest::newRow("down: 5 quieter")
            << int(Qt::Key_Down) << none << true << false << halfHour << true << QStringList{"volume 45"};
        // One step is 0.25 from speed 1, so the two brackets give 0.75 and 1.25.
        QTest::newRow("[: slower") << int(Qt::Key_BracketLeft) << none << true << false << halfHour << true
                                   << QStringList{"speed 0.75"};
        QTest::newRow("]: faster") << int(Qt::Key_BracketRight) << none << true << false << halfHour << true
                                   << QStringList{"speed 1.25"};
        QTest::newRow("d: diagnostics")
            << int(Qt::Key_D) << none << true << false << halfHour << true << QStringList{"panel diagnostic"};
        QTest::newRow("q: quality") << int(Qt::Key_Q) << none << true << false << halfHour << true
                                    << QStringList{"panel quality"};
        // An arrow only previews at first: 60000 + 10000 = 70000. The commit that would follow
        // isn't listed because keys() never advances the clock.
        QTest::newRow("right: a burst of +10") << int(Qt::Key_Right) << none << true << false << halfHour
                                               << true << QStringList{"preview 70000 10000"};
        QTest::newRow("shift+left: a burst of -30")
            << int(Qt::Key_Left) << int(Qt::ShiftModifier) << true << false << halfHour << true
            << QStringList{"preview 30000 -30000"};
        QTest::newRow("ctrl+right: a burst of +300")
            << int(Qt::Key_Right) << int(Qt::ControlModifier) << true << false << halfHour << true
            << QStringList{"preview 360000 300000"};
        // The key still counts as handled although no seek can happen; the refusal is reported as
        // an intent and no burst begins.
        QTest::newRow("an arrow while live is refused")
            << int(Qt::Key_Right) << none << true << true << qint64(0) << true << QStringList{"live"};
        // A digit is tenths of the duration: 5 of 10 parts of 1800000 ms is 900000. It seeks at
        // once, with no preview or wait.
        QTest::newRow("5 jumps to half")
            << int(Qt::Key_5) << none << true << false << halfHour << true << QStringList{"seekTo 900000"};
        QTest::newRow("0 jumps to the start")
            << int(Qt::Key_0) << none << true << false << halfHour << true << QStringList{"seekTo 0"};
        // With a duration of 0 there is nothing to take tenths of, so the key is consumed without
        // any intent.
        QTest::newRow("a digit without a duration is taken, no seek")
            << int(Qt::Key_5) << none << true << false << qint64(0) << true << QStringList();
        // Unlike an arrow, a digit while live doesn't emit the "live" refusal.
        QTest::newRow("a digit while live is taken, no seek")
            << int(Qt::Key_5) << none << true << true << qint64(0) << true << QStringList();
        // The key code is the same as for the top row's 5; only the keypad modifier tells them
        // apart.
        QTest::newRow("the keypad's digits are not the player's")
            << int(Qt::Key_5) << int(Qt::KeypadModifier) << true << false << halfHour << false
            << QStringList();
        QTest::newRow("an unbound letter")
            << int(Qt::Key_A) << none << true << false << halfHour << false << QStringList();
        QTest::newRow("nothing before ready")
            << int(Qt::Key_Space) << none << false << false << halfHour << false << QStringList();
    }
    // The return value and the intents are checked separately because a key can be handled and
    // still emit nothing. Comparing the whole list also catches an extra intent.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, ready);
        QFETCH(bool, live);
        QFETCH(qint64, durationMs);
        QFETCH(bool, handled);
        QFETCH(QStringList, intents);
        Input in;
        in.reading.ready = ready;
        in.reading.live = live;
        in.reading.duration = milliseconds(durationMs);
        QCOMPARE(in.input.handleKey(key, modifiers), handled);
        QCOMPARE(in.intents, intents);
    }

    void wheel_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("intents");

        QTest::newRow("up: louder") << QList<int>{120} << 0 << true << QStringList{"volume 55"};
        QTest::newRow("down: quieter") << QList<int>{-120} << 0 << true << QStringList{"volume 45"};
        // Two notches in one event make a single intent with both steps added, 50 + 10 = 60, not
        // two intents.
        QTest::newRow("two notches at once") << QList<int>{240} << 0 << true << QStringList{"volume 60"};
        // The wheel seeks by a relative step straight away and doesn't join the keyboard's preview
        // burst. Turning down goes forward, so the sign flips: -120 gives +30000.
        QTest::newRow("shift down: 30 s ahead")
            << QList<int>{-120} << int(Qt::ShiftModifier) << true << QStringList{"seekBy 30000"};
        QTest::newRow("shift up: 30 s back")
            << QList<int>{120} << int(Qt::ShiftModifier) << true << QStringList{"seekBy -30000"};
        QTest::newRow("sideways: nothing") << QList<int>{0} << 0 << true << QStringList();
        // Small deltas add up until they reach 120: 40, 80, 110, then 140, which yields one notch
        // on the fourth event.
        QTest::newRow("touchpad fractions make one notch")
            << QList<int>{40, 40, 30, 30} << 0 << true << QStringList{"volume 55"};
        // A change of direction discards the 60 already gathered, so -60 and -60 reach -120 and
        // give one notch down. If the 60 were kept, the sum would end at -60 and nothing would be
        // emitted.
        QTest::newRow("a turn back starts afresh")
            << QList<int>{60, -60, -60} << 0 << true << QStringList{"volume 45"};
        QTest::newRow("nothing before ready") << QList<int>{120} << 0 << false << QStringList();
    }
    void wheel()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, modifiers);
        QFETCH(bool, ready);
        QFETCH(QStringList, intents);
        Input in;
        in.reading.ready = ready;
        for (int d : deltas)
            in.input.wheel(d, modifiers);
        QCOMPARE(in.intents, intents);
    }

    void keyboardSeekBursts_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<QStringList>("intents");

        const int none = 0;
        // Each press adds to the total and moves the preview, 70, 80, then 90 s, but only the last
        // target is committed.
        QTest::newRow("three rights, one seek") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
                                                << QList<int>{none, none, none} << qint64(60000)
                                                << QStringList{"preview 70000 10000", "preview 80000 20000",
                                                               "preview 90000 30000", "commit 90000"};
        // The steps cancel to a total of 0, so the burst ends in a drop instead of a seek to where
        // playback already is.
        QTest::newRow("left then right, no seek")
            << QList<int>{Qt::Key_Left, Qt::Key_Right} << QList<int>{none, none} << qint64(60000)
            << QStringList{"preview 50000 -10000", "preview 60000 0", "drop"};
        // Starts at 900000 so that the 300 s step fits: from the default 60 s it would be clamped
        // to 0 and look the same as the 30 s step in its commit.
        QTest::newRow("ctrl wins over shift")
            << QList<int>{Qt::Key_Left} << QList<int>{int(Qt::ControlModifier | Qt::ShiftModifier)}
            << qint64(900000) << QStringList{"preview 600000 -300000", "commit 600000"};
        QTest::newRow("shift steps 30 s") << QList<int>{Qt::Key_Right} << QList<int>{int(Qt::ShiftModifier)}
                                          << qint64(0) << QStringList{"preview 30000 30000", "commit 30000"};
        // 1795000 + 10000 would be 1805000, so the preview stops at 1800000 while the total still
        // says 10000.
        QTest::newRow("near the end stops at the duration")
            << QList<int>{Qt::Key_Right} << QList<int>{none} << qint64(1795000)
            << QStringList{"preview 1800000 10000", "commit 1800000"};
        QTest::newRow("near the start stops at 0")
            << QList<int>{Qt::Key_Left} << QList<int>{none} << qint64(4000)
            << QStringList{"preview 0 -10000", "commit 0"};
    }
    void keyboardSeekBursts()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, modifiers);
        QFETCH(qint64, startMs);
        QFETCH(QStringList, intents);
        Input in;
        in.reading.position = milliseconds(startMs);
        // The two lists are read in step, so a row needs one modifier entry for each key.
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY(in.input.handleKey(keys[i], modifiers[i]));
            QVERIFY(in.input.keyboardSeekPending());
            // Each press starts the wait afresh.
            in.clock.advance(PlayerInput::keyboardSeekCommitMs - 20);
        }
        // The last press is still 20 ms short of its wait, so the list holds one preview per key
        // and no ending yet. The next 20 ms must add exactly the final "commit" or "drop".
        QCOMPARE(in.intents, intents.mid(0, keys.size()));
        in.clock.advance(20);
        QCOMPARE(in.intents, intents);
        QVERIFY(!in.input.keyboardSeekPending());
    }

    // The burst starts while seeking is allowed and the reading turns live during the wait. The
    // check is made again when the wait ends, so the preview is dropped and the 70000 target is
    // never committed.
    void aBurstThatTurnsLiveIsDropped()
    {
        Input in;
        in.input.handleKey(Qt::Key_Right, 0);
        in.reading.live = true;
        in.clock.advance(PlayerInput::keyboardSeekCommitMs);
        QCOMPARE(in.intents, QStringList({"preview 70000 10000", "drop"}));
    }

    // Taking hands the target to the caller, 60 + 10 + 10 = 80 s, and emits neither "commit" nor
    // "drop"; dropping by call is silent too. A second take or drop finds nothing. The next burst
    // counts from the reading's position, still 60 s, which gives 50000 and not 70000. The final
    // advance shows that no timer was left to fire.
    void aBurstTakenOrDroppedEndsWithoutItsTimer()
    {
        Input in;
        in.input.handleKey(Qt::Key_Right, 0);
        in.input.handleKey(Qt::Key_Right, 0);
        QCOMPARE(in.input.takeKeyboardSeek(), std::optional<milliseconds>(80s));
        QVERIFY(!in.input.keyboardSeekPending());
        QVERIFY(!in.input.takeKeyboardSeek());
        in.input.handleKey(Qt::Key_Left, 0);
        QVERIFY(in.input.dropKeyboardSeek());
        QVERIFY(!in.input.dropKeyboardSeek());
        in.clock.advance(PlayerInput::keyboardSeekCommitMs * 2);
        QCOMPARE(in.intents,
                 QStringList({"preview 70000 10000", "preview 80000 20000", "preview 50000 -10000"}));
    }

    void drags_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<QStringList>("intents");

        // The drag starts at x = 300, so 309 is 9 px of travel. Beginning and finishing are still
        // reported, but no seek is.
        QTest::newRow("under 10 px: no preview")
            << true << false << QList<double>{309} << QStringList{"dragBegan", "dragFinished"};
        // Travel is measured from the press, not from the point where the threshold was passed:
        // 400 - 300 = 100 px at 20 ms each is 2 s, hence 62000.
        QTest::newRow("100 px right: 2 s ahead")
            << true << false << QList<double>{309, 400}
            << QStringList{"dragBegan", "dragPreview 62000", "seekTo 62000", "dragFinished"};
        QTest::newRow("200 px left: 4 s back")
            << true << false << QList<double>{100}
            << QStringList{"dragBegan", "dragPreview 56000", "seekTo 56000", "dragFinished"};
        // A move back shrinks the preview: 50 px is 1 s, so 61000 replaces 62000, and the release
        // seeks there before the finish is reported.
        QTest::newRow("the last move counts")
            << true << false << QList<double>{400, 350}
            << QStringList{"dragBegan", "dragPreview 62000", "dragPreview 61000", "seekTo 61000",
                           "dragFinished"};
        // 3300 px to the left is 66 s back from 60 s, which is clamped to 0.
        QTest::newRow("past the start stops at 0")
            << true << false << QList<double>{-3000}
            << QStringList{"dragBegan", "dragPreview 0", "seekTo 0", "dragFinished"};
        QTest::newRow("live: no preview")
            << true << true << QList<double>{600} << QStringList{"dragBegan", "dragFinished"};
        // Moves without a press are ignored, yet the end of the drag still emits "dragFinished".
        QTest::newRow("moves without a start")
            << false << false << QList<double>{600} << QStringList{"dragFinished"};
    }
    void drags()
    {
        QFETCH(bool, started);
        QFETCH(bool, live);
        QFETCH(QList<double>, moves);
        QFETCH(QStringList, intents);
        Input in;
        in.reading.live = live;
        if (started)
            in.input.dragStarted(300, 200);
        // The second coordinate shifts from 200 to 250 in each row, including the one that stays
        // under 10 px, so vertical travel must not count towards the threshold.
        for (double x : moves)
            in.input.dragMoved(x, 250);
        in.input.dragEnded();
        QCOMPARE(in.intents, intents);
    }

    // Covers two separate reasons for silence: first a reading that says the screen is gone, then
    // an input that was disposed. In both, even dragEnded emits nothing, although it does for a
    // live input without a press.
    void nothingAfterTheScreenOrTheInputWent()
    {
        Input in;
        in.reading.alive = false;
        QVERIFY(!in.input.handleKey(Qt::Key_Space, 0));
        in.input.wheel(120, 0);
        in.input.dragStarted(300, 200);
        in.input.dragEnded();
        QVERIFY(in.intents.isEmpty());

        // The same input works again as soon as the reading says alive, so nothing was latched by
        // the calls above. With alive left true, the silence after dispose can only come from
        // dispose itself.
        in.reading.alive = true;
        in.input.handleKey(Qt::Key_Right, 0);
        // Disposed with a burst pending: the preview stays the last intent, and twice the wait
        // brings neither a commit nor a drop.
        in.input.dispose();
        in.clock.advance(PlayerInput::keyboardSeekCommitMs * 2);
        QVERIFY(!in.input.handleKey(Qt::Key_Space, 0));
        in.input.wheel(120, 0);
        in.input.dragStarted(300, 200);
        in.input.dragMoved(600, 200);
        in.input.dragEnded();
        QCOMPARE(in.intents, QStringList{"preview 70000 10000"});
    }
};

// Runs on a core application without a GUI, so no display is needed; keys, wheel and drags are
// plain method calls here, not window events.
QTEST_GUILESS_MAIN(TestPlayerInput)
#include "tst_player_input.moc"
