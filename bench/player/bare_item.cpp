// The player's own pieces and nothing else, started by bench_player in a
// fresh process: a 640x360 Qt Quick window (the software renderer under the
// bench's display), an MpvPlayerController with its video output attached
// and an MpvVideoItem filling the window. Once the renderer has made its
// render context (and TELVORA_BENCH_SETTLE_MS more, so that the start-up's
// own work is over) it opens TELVORA_BENCH_URL and reports, on the bench's
// clock (PlayerReport.h):
//
//   @ open                       right before open() is called
//   @ loadfile reply             open() completed (the core took the file)
//   @ first video frame noticed  the item's firstFrameShown on the UI thread
//   @ first video frame render starts / item drawn / render ends
//                                the render pass of the frame it was drawn in
//                                (as far as this process can tell; the bench
//                                checks it against the core's log)
//   @ first video frame swapped  that frame's swap
//   = mpvLogZero <ms>            where the core's log starts on that clock
//   = lit <share>                how much of the window the picture lights
//
// and quits. The core's log (TELVORA_BENCH_MPV_LOG) holds the rest of the
// breakdown: the file's opening, the decoder, the first decoded frame.
//
// With TELVORA_BENCH_MODE=playing it plays on instead and, from 4.4 s after
// the first frame (when the player screen's controls are hidden), measures
// TELVORA_BENCH_PLAY_SECONDS of playback as the screen's playing mode does.

#include "PlayerChild.h"

#include "platform/HeapArenas.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvPlayerController.h"
#include "platform/media/MpvVideoItem.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

using namespace telvora;
using namespace telvora::bench::player;

namespace {

constexpr int givingUpMs = 60000;
// When the player screen's controls have hidden (4 s after its first frame)
// and faded out.
constexpr int controlsHiddenAfterMs = 4400;

QCoro::Task<> openAndReport(QPointer<platform::MpvPlayerController> player, QString url)
{
    milestone(QStringLiteral("open"));
    const bool taken = co_await player->open(url);
    if (!taken) {
        bench::reportFailure(QStringLiteral("the player refused the file"));
        QCoreApplication::exit(3);
        co_return;
    }
    milestone(QStringLiteral("loadfile reply"));
}

} // namespace

int main(int argc, char **argv)
{
    milestone(QStringLiteral("main"));
    // The program's heap, as runApplication sets it.
    platform::limitHeapArenas();
    QGuiApplication app(argc, argv);
    milestone(QStringLiteral("application"));

    const QString url = qEnvironmentVariable(urlVariable);
    if (url.isEmpty()) {
        bench::reportFailure(QStringLiteral("TELVORA_BENCH_URL is not set"));
        return 2;
    }
    if (!platform::MediaLibrary::initialize()) {
        bench::reportFailure(QStringLiteral("libmpv did not load"));
        return 2;
    }
    milestone(QStringLiteral("libmpv loaded"));
    // The video item draws through OpenGL, as in the program.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    auto window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::black);
    window->resize(640, 360);
    auto *video = new platform::MpvVideoItem(window->contentItem());
    video->setSize(QSizeF(640, 360));
    auto *frames = new FrameWatch(window.get());

    auto player = std::make_unique<platform::MpvPlayerController>(platform::MediaLibrary::api(),
                                                                  playerOptions());
    if (!player->isValid() || !attachVideoOutput(*player)) {
        bench::reportFailure(QStringLiteral("no player core or no video output"));
        return 2;
    }
    milestone(QStringLiteral("player created"));
    if (const std::optional<double> zero = coreLogZeroMs(*player))
        bench::reportValue("mpvLogZero", QString::number(*zero, 'f', 3));
    video->setPlayer(player.get());
    window->show();
    milestone(QStringLiteral("window shown"));

    const bool playing = qEnvironmentVariable(bench::modeVariable) == QLatin1String("playing");
    QObject::connect(video, &platform::MpvVideoItem::firstFrameShown, video, [&] {
        milestone(QStringLiteral("first video frame noticed"));
        frames->whenCurrentFrameSwapped([&](const FrameWatch::Frame &frame) {
            reportFirstFrame(*frames, frame);
            bench::reportValue("lit", QString::number(litShare(window->grabWindow()), 'f', 2));
            bench::reportValue("window", QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
            if (!playing) {
                QCoreApplication::quit();
                return;
            }
            // From the moment the player screen would have hidden its
            // controls, as the screen's own measure starts.
            const qint64 shown = frame.swapNs;
            QTimer::singleShot(controlsHiddenAfterMs, &app, [&, shown] {
                measurePlayback(
                    &app, frames, [&player] { return player.get(); }, shown,
                    std::max(1, qEnvironmentVariableIntValue(playSecondsVariable)));
            });
        });
    });

    // open() itself waits for the render context; the bench waits outside
    // it, so that the figure is the media's load alone.
    QTimer poll;
    poll.setInterval(2);
    std::optional<QCoro::Task<>> opening;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!player->hasRenderContext())
            return;
        poll.stop();
        milestone(QStringLiteral("render context"));
        frames->followItemsDrawn(window.get());
        if (video->frameShown()) {
            bench::reportFailure(QStringLiteral("a frame was reported before any file was opened"));
            QCoreApplication::exit(3);
            return;
        }
        QTimer::singleShot(settleMs(500), &app, [&] {
            opening = openAndReport(QPointer<platform::MpvPlayerController>(player.get()), url);
        });
    });
    poll.start();
    QTimer::singleShot(givingUpMs, &app, [] {
        bench::reportFailure(QStringLiteral("no first frame in %1 s").arg(givingUpMs / 1000));
        QCoreApplication::exit(3);
    });

    const int code = app.exec();
    // The player lets its core go first; the renderer frees its render
    // context with the window's scene graph and then drops the core.
    player->dispose();
    window.reset();
    player.reset();
    return code;
}
