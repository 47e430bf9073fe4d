// The player's free rules as tables: time and title texts, live, speeds,
// seek bounds and steps, keys, wheel notches, the cast tiles' brand and
// icon, the diagnostic lines; which stream addresses may be played; the
// display-awake holds; and the work the program's end waits for.
#include "controller/player/PlayerRules.h"
#include "core/ExitWork.h"
#include "core/Completion.h"
#include "platform/DisplayAwakeHold.h"
#include "platform/media/StreamAddress.h"
#include "support/FakeClock.h"

#include <QTest>
#include <QTimer>

using namespace telvora;
using namespace telvora::player_rules;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

CatalogItemModel title(const QString &type)
{
    CatalogItemModel item;
    item.contentType = type;
    item.title = QStringLiteral("O Titulo");
    return item;
}

CatalogSourceModel episode(std::optional<qint64> season, std::optional<qint64> number,
                           std::optional<QString> name)
{
    CatalogSourceModel source;
    source.seasonNumber = season;
    source.episodeNumber = number;
    source.episodeTitle = std::move(name);
    return source;
}

QString lineValue(const QVariantList &lines, const QString &label)
{
    for (const QVariant &v : lines) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("label")).toString() == label)
            return m.value(QStringLiteral("value")).toString();
    }
    return QStringLiteral("<absent>");
}

QCoro::Task<> waitFor(Completion done)
{
    co_await done;
}

} // namespace

class TestPlayerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("fractions dropped") << qint64(5999) << "0:05";
        QTest::newRow("minutes unpadded") << qint64(725000) << "12:05";
        QTest::newRow("last under an hour") << qint64(3599000) << "59:59";
        QTest::newRow("one hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("hours") << qint64(3723000) << "1:02:03";
        QTest::newRow("negative reads as zero") << qint64(-4000) << "0:00";
    }
    void format()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(_format(milliseconds(ms)), text);
    }

    void displayTitle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<CatalogSourceModel>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code and trimmed title")
            << "series" << episode(1, 5, QStringLiteral("  Um Comeco  ")) << "S01E05 - Um Comeco";
        QTest::newRow("code alone") << "series" << episode(12, 8, QStringLiteral("   ")) << "S12E08";
        QTest::newRow("no numbers: the trimmed title")
            << "series" << episode(std::nullopt, std::nullopt, QStringLiteral(" Bastidores "))
            << "Bastidores";
        QTest::newRow("one number is no code")
            << "series" << episode(1, std::nullopt, std::nullopt) << "O Titulo";
        QTest::newRow("a movie without an episode title")
            << "movie" << episode(1, 5, std::nullopt) << "O Titulo";
        QTest::newRow("a movie's stored title as it is")
            << "movie" << episode(std::nullopt, std::nullopt, QStringLiteral(" Versao ")) << " Versao ";
        QTest::newRow("an empty stored title")
            << "live" << episode(std::nullopt, std::nullopt, QString()) << "O Titulo";
    }
    void displayTitle()
    {
        QFETCH(QString, type);
        QFETCH(CatalogSourceModel, source);
        QFETCH(QString, shown);
        QCOMPARE(_displayTitle(title(type), source), shown);
    }

    void liveAndBounds()
    {
        QVERIFY(_isLive(title(QStringLiteral("movie")), 0ms));
        QVERIFY(_isLive(title(QStringLiteral("movie")), 999ms));
        QVERIFY(!_isLive(title(QStringLiteral("movie")), 1000ms));
        QVERIFY(_isLive(title(QStringLiteral("live")), 3600s));
        QCOMPARE(_boundDuration(-1ms, 30s), 0ms);
        QCOMPARE(_boundDuration(31s, 30s), 30s);
        QCOMPARE(_boundDuration(31s, 0ms), 31s);
        QCOMPARE(secondsLeft(54100ms, 100s), qint64(45));
        QCOMPARE(secondsLeft(54s, 100s), qint64(46));
        QCOMPARE(secondsLeft(120s, 100s), qint64(0));
        QCOMPARE(secondsLeft(10s, 0ms), qint64(0));
    }

    void speeds_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("next");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("0.5") << 0.5 << 0.75 << "0.50x"
                             << "0.5x";
        QTest::newRow("0.75") << 0.75 << 1.0 << "0.75x"
                              << "0.75x";
        QTest::newRow("1") << 1.0 << 1.25 << "1x"
                           << "1.0x";
        QTest::newRow("1.1 is no step") << 1.1 << 1.25 << "1.10x"
                                        << "1.1x";
        QTest::newRow("1.25") << 1.25 << 1.5 << "1.25x"
                              << "1.25x";
        QTest::newRow("1.5") << 1.5 << 2.0 << "1.50x"
                             << "1.5x";
        QTest::newRow("2 wraps") << 2.0 << 0.5 << "2x"
                                 << "2.0x";
    }
    void speeds()
    {
        QFETCH(double, speed);
        QFETCH(double, next);
        QFETCH(QString, label);
        QFETCH(QString, diagnostic);
        QCOMPARE(nextSpeedStep(speed), next);
        QCOMPARE(speedLabel(speed), label);
        QCOMPARE(diagnosticSpeedLabel(speed), diagnostic);
    }

    void seekMessages()
    {
        QCOMPARE(relativeSeekMessage(10s), QStringLiteral("+10 segundos"));
        QCOMPARE(relativeSeekMessage(-30s), QStringLiteral("-30 segundos"));
        QCOMPARE(keyboardSeekMessage(0ms), QStringLiteral("+0"));
        QCOMPARE(keyboardSeekMessage(-10s), QStringLiteral("-10"));
        QCOMPARE(keyboardSeekMessage(300s), QStringLiteral("+300"));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<qint64>("stepMs"); // 0: no arrow step
        QTest::addColumn<int>("digit");     // -1: no digit
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << qint64(10000) << -1;
        QTest::newRow("shift left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << qint64(-30000) << -1;
        QTest::newRow("ctrl right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << qint64(300000) << -1;
        QTest::newRow("ctrl shift left")
            << int(Qt::Key_Left) << int(Qt::ControlModifier | Qt::ShiftModifier) << qint64(-300000) << -1;
        QTest::newRow("digit 0") << int(Qt::Key_0) << 0 << qint64(0) << 0;
        QTest::newRow("digit 9 with shift") << int(Qt::Key_9) << int(Qt::ShiftModifier) << qint64(0) << 9;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << qint64(0) << -1;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << qint64(0) << -1;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(qint64, stepMs);
        QFETCH(int, digit);
        const auto mods = Qt::KeyboardModifiers::fromInt(modifiers);
        const auto step = arrowSeekStep(key, mods);
        QCOMPARE(step.has_value(), stepMs != 0);
        if (step)
            QCOMPARE(step->count(), stepMs);
        const auto d = _digitForKey(key, mods);
        QCOMPARE(d.value_or(-1), digit);
    }

    void wheelNotches()
    {
        WheelNotches wheel;
        QCOMPARE(wheel.add(120), 1);
        QCOMPARE(wheel.add(-240), -2);
        QCOMPARE(wheel.add(50), 0);
        QCOMPARE(wheel.add(50), 0);
        QCOMPARE(wheel.add(50), 1);
        QCOMPARE(wheel.add(-50), 0); // the other way starts afresh
        QCOMPARE(wheel.add(-70), -1);
        QCOMPARE(wheel.add(0), 0);
    }

    void castBrands_data()
    {
        QTest::addColumn<int>("capability");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("icon");
        QTest::newRow("chromecast named samsung") << int(CastCapability::chromecast) << "Samsung Sala"
                                                  << "Chromecast"
                                                  << "cast_connected";
        QTest::newRow("lg") << int(CastCapability::dlna) << "LG OLED"
                            << "LG TV"
                            << "connected_tv";
        QTest::newRow("samsung") << int(CastCapability::dlna) << "[TV] SAMSUNG Q60"
                                 << "Samsung TV"
                                 << "tv";
        QTest::newRow("other renderer") << int(CastCapability::dlna) << "Kodi"
                                        << "DLNA/UPnP"
                                        << "live_tv";
        QTest::newRow("airplay") << int(CastCapability::airplay) << "Apple TV"
                                 << "AirPlay"
                                 << "airplay";
    }
    void castBrands()
    {
        QFETCH(int, capability);
        QFETCH(QString, name);
        QFETCH(QString, brand);
        QFETCH(QString, icon);
        CastDeviceModel device;
        device.name = name;
        device.capability = CastCapability(capability);
        QCOMPARE(_brand(device), brand);
        QCOMPARE(_castIcon(device), icon);
    }

    void diagnosticLinesWithoutAndWithAReading()
    {
        DiagnosticInput in;
        in.position = 65s;
        in.duration = 0ms;
        in.live = true;
        in.volume = 33.6;
        in.speed = 1.25;
        in.playing = true;
        in.buffering = false;
        in.ready = false;
        QVariantList lines = diagnosticLines(in);
        QCOMPARE(lineValue(lines, QStringLiteral("Posicao")), QStringLiteral("1:05"));
        QCOMPARE(lineValue(lines, QStringLiteral("Duracao")), QStringLiteral("Live"));
        QCOMPARE(lineValue(lines, QStringLiteral("Volume")), QStringLiteral("34%"));
        QCOMPARE(lineValue(lines, QStringLiteral("Velocidade")), QStringLiteral("1.25x"));
        QCOMPARE(lineValue(lines, QStringLiteral("Estado")), QStringLiteral("reproduzindo"));
        QCOMPARE(lineValue(lines, QStringLiteral("Buffering atual")), QStringLiteral("sim"));
        QCOMPARE(lineValue(lines, QStringLiteral("Cache configurado")), QStringLiteral("30s"));
        QCOMPARE(lineValue(lines, QStringLiteral("Cast")), QStringLiteral("desconectado"));
        QCOMPARE(lineValue(lines, QStringLiteral("Protocolo")), QStringLiteral("-"));
        QCOMPARE(lineValue(lines, QStringLiteral("Estado remoto")), QStringLiteral("sem leitura"));
        QCOMPARE(lineValue(lines, QStringLiteral("Leitura de progresso")), QStringLiteral("aguardando"));
        QCOMPARE(lineValue(lines, QStringLiteral("Ultima leitura")), QStringLiteral("-"));
        QCOMPARE(lineValue(lines, QStringLiteral("Falha")), QStringLiteral("<absent>"));
        QCOMPARE(lines.size(), 19);

        CastDeviceModel tv;
        tv.name = QStringLiteral("Sala");
        tv.capability = CastCapability::dlna;
        in.activeCastDevice = tv;
        QCOMPARE(lineValue(diagnosticLines(in), QStringLiteral("Protocolo")), QStringLiteral("DLNA/UPnP"));
        CastPlaybackDiagnostic reading;
        reading.protocolLabel = QStringLiteral("DLNA/UPnP");
        reading.remoteState = QStringLiteral("falha na leitura");
        reading.origin = QStringLiteral("DLNA GetPositionInfo");
        reading.checkedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7));
        reading.remotePosition = 3723s;
        reading.failure = QStringLiteral("Connection refused\n\tby the   renderer at 10.0.0.2");
        in.reading = reading;
        lines = diagnosticLines(in);
        QCOMPARE(lineValue(lines, QStringLiteral("Cast")), QStringLiteral("Sala"));
        QCOMPARE(lineValue(lines, QStringLiteral("Dispositivo")), QStringLiteral("Sala"));
        QCOMPARE(lineValue(lines, QStringLiteral("Posicao remota")), QStringLiteral("1:02:03"));
        QCOMPARE(lineValue(lines, QStringLiteral("Duracao remota")), QStringLiteral("-"));
        QCOMPARE(lineValue(lines, QStringLiteral("Leitura de progresso")), QStringLiteral("nao"));
        QCOMPARE(lineValue(lines, QStringLiteral("Ultima leitura")), QStringLiteral("09:05:07"));
        QCOMPARE(lineValue(lines, QStringLiteral("Falha")),
                 QStringLiteral("Connection refused by the re..."));
        QCOMPARE(lines.size(), 20);
    }

    // At 1280x720 with a card 120 px high: lowered it spans y 572..692,
    // raised 452..572, x 892..1252 either way.
    void nextEpisodeCardPlace_data()
    {
        QTest::addColumn<bool>("raisedNow");
        QTest::addColumn<bool>("controlsVisible");
        QTest::addColumn<QVariant>("pointer"); // QPointF, or none
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<bool>("raised");
        const QSizeF hd(1280, 720);
        const QVariant away(QPointF(100, 100));
        QTest::newRow("controls shown, pointer resting away") << false << true << away << false << hd << true;
        QTest::newRow("controls hidden, pointer resting away")
            << true << false << away << false << hd << false;
        QTest::newRow("controls shown by a pointer still moving")
            << false << true << away << true << hd << false;
        QTest::newRow("resting on the lowered card")
            << false << true << QVariant(QPointF(1200, 600)) << false << hd << false;
        QTest::newRow("resting just above the lowered card")
            << false << true << QVariant(QPointF(1200, 550)) << false << hd << false;
        QTest::newRow("resting past the margin")
            << false << true << QVariant(QPointF(1200, 547)) << false << hd << true;
        QTest::newRow("resting left of the lowered card")
            << false << true << QVariant(QPointF(860, 600)) << false << hd << true;
        QTest::newRow("controls hide under a pointer on the raised card")
            << true << false << QVariant(QPointF(1000, 500)) << false << hd << true;
        QTest::newRow("pointer not known") << false << true << QVariant() << true << hd << true;
        QTest::newRow("not laid out yet")
            << false << true << QVariant(QPointF(1200, 600)) << false << QSizeF() << true;
    }
    void nextEpisodeCardPlace()
    {
        QFETCH(bool, raisedNow);
        QFETCH(bool, controlsVisible);
        QFETCH(QVariant, pointer);
        QFETCH(bool, moving);
        QFETCH(QSizeF, screen);
        QFETCH(bool, raised);
        NextCardInput input{raisedNow, controlsVisible, std::nullopt, moving, screen, 120};
        if (pointer.isValid())
            input.pointer = pointer.toPointF();
        QCOMPARE(nextEpisodeCardRaised(input), raised);
        QCOMPARE(nextEpisodeCardRect(QSizeF(1280, 720), 120, false), QRectF(892, 572, 360, 120));
    }

    void playableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("playable");
        QTest::newRow("http") << "http://painel.tv:8080/live/u/p/1.ts" << true;
        QTest::newRow("https") << "https://cdn.example/vod/a.m3u8?token=1" << true;
        QTest::newRow("upper case scheme") << "HTTP://painel.tv/a.ts" << true;
        QTest::newRow("rtsp") << "rtsp://10.0.0.5/stream" << true;
        QTest::newRow("udp multicast") << "udp://@239.0.0.1:1234" << true;
        QTest::newRow("rtmp") << "rtmp://live.example/app/key" << true;
        QTest::newRow("blanks around") << "  http://painel.tv/a.ts  " << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("edl") << "edl://http://a/b.mp4,0,10" << false;
        QTest::newRow("memory") << "memory://data" << false;
        QTest::newRow("av") << "av://lavfi:sine" << false;
        QTest::newRow("lavfi") << "lavfi://[testsrc]" << false;
        QTest::newRow("data") << "data:video/mp4;base64,AAAA" << false;
        QTest::newRow("local path") << "/home/user/a.mp4" << false;
        QTest::newRow("windows path") << "C:/Users/a.mp4" << false;
        QTest::newRow("no host") << "http:///etc/passwd" << false;
        QTest::newRow("ytdl") << "ytdl://abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("line feed inside") << "http://painel.tv/a.ts\nHost: x" << false;
        QTest::newRow("line feed at the end") << "http://painel.tv/a.ts\r\n" << false;
        QTest::newRow("tab before") << "\thttp://painel.tv/a.ts" << false;
        QTest::newRow("escape in the query") << "http://painel.tv/a.ts?x=\x1b[2J" << false;
        QTest::newRow("delete") << "http://painel.tv/a\x7f.ts" << false;
        QTest::newRow("C1 control") << QStringLiteral("http://painel.tv/a\u0085.ts") << false;
    }
    void playableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, playable);
        QCOMPARE(platform::isPlayableStreamAddress(address), playable);
        // What libmpv is handed: exactly the checked text, without the blanks
        // around it.
        const std::optional<QString> handed = platform::playableStreamAddress(address);
        QCOMPARE(handed.has_value(), playable);
        if (handed)
            QCOMPARE(*handed, address.trimmed());
    }

    void displayAwakeHolds()
    {
        QStringList requests;
        platform::DisplayAwakeHold::setRequest(
            [&](bool on) { requests << (on ? QStringLiteral("on") : QStringLiteral("off")); });
        {
            platform::DisplayAwakeHold a;
            platform::DisplayAwakeHold b;
            a.setActive(true);
            a.setActive(true);
            b.setActive(true);
            QCOMPARE(platform::DisplayAwakeHold::activeHolds(), 2);
            a.setActive(false);
            QCOMPARE(requests, QStringList{QStringLiteral("on")});
        } // b lets go with its end
        QCOMPARE(requests, QStringList({QStringLiteral("on"), QStringLiteral("off")}));
        QCOMPARE(platform::DisplayAwakeHold::activeHolds(), 0);
        platform::DisplayAwakeHold::setRequest({});
    }

    void exitWaitsForWhatIsLeft()
    {
        test::FakeClock clock;
        QVERIFY(ExitWork::waitForPending(2s));
        Completion quick;
        Completion stuck;
        ExitWork::start(waitFor(quick));
        ExitWork::start(waitFor(stuck));
        QCOMPARE(ExitWork::pending(), 2);
        QTimer::singleShot(0, [&] {
            quick.complete();
            // The stuck one is given up when its time is over.
            QTimer::singleShot(0, [&] { clock.advance(2000); });
        });
        QVERIFY(!ExitWork::waitForPending(2s));
        QCOMPARE(ExitWork::pending(), 1);
        stuck.complete();
        QVERIFY(ExitWork::waitForPending(2s));
        QCOMPARE(ExitWork::pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlayerRules)
#include "tst_player_rules.moc"
