// Renders the import panel in its states to PNG files, at the two window
// sizes the program is checked at, over a plain home-like backdrop, with a
// fake import service on a fake clock: the manual mode idle, running, with
// a blocked re-import and finished with new items; the recovery counting
// down (at 10 and at 3), resuming, following, preparing, ready and failed.
//
//     import_overlay_screens <output folder>

#include "support/CatalogFakes.h"
#include "support/ScreenRenderer.h"

#include "app/PlayerApp.h"
#include "controller/import_m3u/ImportRecoveryOverlayController.h"
#include "model/catalog/OptionalVariant.h"
#include "support/FakeClock.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"

#include <QDir>
#include <QGuiApplication>

#include <functional>
#include <memory>
#include <optional>

using namespace telvora;

namespace {

using JobReply = test::Reply<std::optional<ImportJobModel>>;
using Mode = ImportRecoveryOverlayController::Mode;

// A home-like page under the panel: the title bar, a banner with its title
// and a row of posters.
const QString document = QStringLiteral(R"(
Item {
    id: root
    required property int mode
    required property var session
    property var initialJob

    Rectangle {
        id: home
        anchors.fill: parent
        color: AppTheme.pageBackground

        Rectangle {
            width: parent.width
            height: parent.height * 0.74
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#5a2231" }
                GradientStop { position: 0.55; color: "#2a2340" }
                GradientStop { position: 1.0; color: "#173a5c" }
            }
        }
        Column {
            x: 48
            y: parent.height * 0.74 - 320
            spacing: 12
            AppText { text: "Em alta hoje"; color: AppTheme.textSecondary; font.pixelSize: 16 }
            AppText { text: "A Ultima Fronteira"; font.pixelSize: 48; font.weight: Font.Black }
            Rectangle { width: 160; height: 44; radius: 22; color: AppTheme.accent }
        }
        Row {
            x: 48
            y: parent.height * 0.74 - 70
            spacing: 16
            Repeater {
                model: 12
                Rectangle {
                    required property int index
                    width: 150
                    height: 225
                    radius: 12
                    color: Qt.hsla((index * 0.13) % 1, 0.45, 0.32, 1)
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 70
            color: Qt.alpha(AppTheme.pageBackground, 0.64)
            Row {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                AppText { text: "Telvora"; font.pixelSize: 22; font.weight: Font.Black }
                Repeater {
                    model: ["Filmes", "Series", "TV"]
                    Rectangle {
                        required property string modelData
                        width: 90
                        height: 34
                        radius: 17
                        color: Qt.alpha(AppTheme.white, 0.08)
                        AppText { anchors.centerIn: parent; text: parent.modelData }
                    }
                }
            }
        }
    }
    ImportRecoveryOverlay {
        objectName: "overlay"
        anchors.fill: parent
        mode: root.mode
        session: root.session
        initialJob: root.initialJob
        backdropItems: [home]
    }
}
)");

// Each count defaults to zero, so job() can leave the argument out and a shot names just the
// numbers it wants drawn.
struct Counts {
    qint64 imported = 0;
    qint64 movies = 0;
    qint64 series = 0;
    qint64 live = 0;
};

// Fills the fields the shots share. What sets one shot apart, such as the queue position, the
// estimate or the recoverable flag, is set by the caller on the returned copy, and the rest keeps
// the model's own defaults.
ImportJobModel job(qint64 id, const QString &status, const QString &origin, const Counts &counts = {})
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    j.originContext = origin;
    // The password part is literal asterisks, so a picture that draws this address shows no
    // credential.
    j.sourceUrl = QStringLiteral(
        "http://painel.exemplo.tv:8080/get.php?username=cliente&password=****&type=m3u_plus");
    j.importedCount = counts.imported;
    j.movieCount = counts.movies;
    j.seriesCount = counts.series;
    j.liveCount = counts.live;
    return j;
}

const QString manualOrigin = ImportJobModel::originManualReimport;
const QString firstOrigin = ImportJobModel::originOnboardingInitial;
const QString autoOrigin = ImportJobModel::originOnboardingAutoRecovery;
// Both sets add up, and should keep doing so when edited, since the panel gets the total and its
// parts separately: 9310 + 8740 + 370 = 18420 here, and 3980 + 2100 + 160 = 6240 for the half-done
// job below.
const Counts someCounts{18420, 9310, 8740, 370};
const Counts partCounts{6240, 3980, 2100, 160};

// One open panel with the clock and service behind it. The clock is borrowed and must outlive the
// scene. Members are destroyed in reverse order, so the QML scene goes first, while the service it
// talks to is still held.
struct Scene {
    test::FakeClock &clock;
    std::shared_ptr<test::FakeImportService> service;
    test::QmlScene qml;

    // Looks the controller up again on each call, through the objectName given in the QML
    // document. It is null until the document has loaded; render() checks that once before it runs
    // a shot's act, which is why the acts use the pointer unchecked.
    ImportRecoveryOverlayController *controller() const
    {
        QQuickItem *overlay = qml.find(u"overlay");
        return overlay ? overlay->findChild<ImportRecoveryOverlayController *>() : nullptr;
    }
    // Scripts the status call for the whole shot. An empty optional stands for "no job". The list
    // needs at least one entry, because an empty one would make the index below -1.
    void statusSays(QList<std::optional<ImportJobModel>> jobs)
    {
        // The lambda is mutable so that n counts the calls. The index stops at the last entry:
        // with two jobs A and B the calls get A, B, B, B, so the panel may ask as often as it
        // likes. The requested id is ignored.
        service->statusCall.answer = [jobs, n = 0](const std::optional<qint64> &) mutable {
            return JobReply::ready(jobs.at(std::min<int>(n++, jobs.size() - 1)));
        };
    }
};

// One picture to take. Both functions may be empty: without answers the fake service is left as
// constructed, and without act the panel is drawn as it stands after opening.
struct Shot {
    QString name;
    Mode mode;
    std::optional<ImportJobModel> initial;
    // Sets up the service's answers before the panel opens.
    std::function<void(Scene &)> answers;
    // Brings the panel to the state to draw; false when it did not get there.
    std::function<bool(Scene &)> act;
};

// Lists the eleven pictures in the order they are drawn. The functions run after this one has
// returned, so whatever they need from its locals has to be captured by value.
QList<Shot> shots()
{
    QList<Shot> all;
    all.append(
        {"import-manual-idle", Mode::Manual, std::nullopt, [](Scene &s) { s.statusSays({std::nullopt}); }, {}});
    all.append({"import-manual-running", Mode::Manual, std::nullopt,
                [](Scene &s) {
                    // 6240 items of an estimated 18600 puts the job at about a third, and it is
                    // second in the queue as well, so both details are there to be drawn.
                    ImportJobModel running = job(41, "importing", manualOrigin, partCounts);
                    running.queuePosition = 2;
                    running.estimatedItems = 18600;
                    s.statusSays({running});
                },
                [](Scene &s) {
                    s.clock.advance(500); // the button's spinner turns
                    // The act answers with the state itself, so a panel that is not running counts
                    // as a failure instead of being saved under a misleading name.
                    return s.controller()->running();
                }});
    all.append({"import-manual-blocked",
                Mode::Manual,
                std::nullopt,
                [](Scene &s) {
                    ImportJobModel done = job(40, "finished", manualOrigin, someCounts);
                    // The finished job refuses another manual re-import until a moment exactly
                    // seven days after its end. Keep the two times below in that order when
                    // changing them.
                    done.manualReimportAllowed = false;
                    done.nextAllowedAt = QStringLiteral("2026-03-01 08:05:00");
                    done.finishedAt = QStringLiteral("2026-02-22 08:05:00");
                    s.statusSays({done});
                },
                {}});
    all.append({"import-manual-finished",
                Mode::Manual,
                std::nullopt,
                [](Scene &s) {
                    ImportJobModel done = job(42, "finished", manualOrigin, someCounts);
                    // 3 new movies and 12 new series, 15 new items in all, are what tells this
                    // picture from the blocked one; the totals are the same and the refusal is not
                    // set.
                    done.newMovieCount = 3;
                    done.newSeriesCount = 12;
                    done.finishedAt = QStringLiteral("2026-02-22 21:40:00");
                    s.statusSays({done});
                },
                {}});

    // The failed first import that the recovery starts from. The copy below differs in the
    // recoverable flag alone and goes to the two shots that press the button; the countdown shots
    // take this one.
    const ImportJobModel interrupted = job(7, "failed", firstOrigin, partCounts);
    ImportJobModel recoverable = interrupted;
    recoverable.recoverable = true;
    all.append({"import-recovery-countdown-10", Mode::OnboardingRecovery, interrupted, {}, {}});
    all.append({"import-recovery-countdown-3", Mode::OnboardingRecovery, interrupted, {}, [](Scene &s) {
                    // Seven seconds pass on the fake clock without a real wait, and 10 - 7 leaves
                    // the 3 checked below.
                    s.clock.advance(7000);
                    return s.controller()->countdownSeconds() == 3;
                }});
    // The recover call is held without a reply, which keeps the controller busy after the press.
    // render() ends the held call once the scene is gone.
    all.append({"import-recovery-resuming", Mode::OnboardingRecovery, recoverable,
                [](Scene &s) { s.service->recoverCall.holdAll(); },
                [](Scene &s) {
                    s.controller()->pressOnboardingButton();
                    s.clock.advance(500); // the spinner's turn
                    return s.controller()->busy();
                }});
    // The panel opens on job 8 and the service reports the same job, now with an estimate. The
    // picture needs a job on show and no call in progress, so that it shows following and not
    // resuming.
    all.append({"import-recovery-following", Mode::OnboardingRecovery,
                job(8, "importing", autoOrigin, partCounts),
                [](Scene &s) {
                    ImportJobModel running = job(8, "importing", autoOrigin, partCounts);
                    running.estimatedItems = 18600;
                    s.statusSays({running});
                },
                [](Scene &s) {
                    s.clock.advance(500);
                    return s.controller()->shownJob() && !s.controller()->busy();
                }});
    const ImportJobModel done = job(8, "finished", autoOrigin, someCounts);
    // This shot and the next have the same job and the same answers and differ in time alone: 2000
    // ms after opening the catalog is still being prepared, 5000 ms after it is ready. A change to
    // the controller's timing has to keep 2000 before that point and 5000 past it.
    all.append({"import-recovery-preparing", Mode::OnboardingRecovery, done,
                [done](Scene &s) { s.statusSays({done}); },
                [](Scene &s) {
                    s.clock.advance(2000);
                    return s.controller()->preparingCatalog();
                }});
    all.append({"import-recovery-ready", Mode::OnboardingRecovery, done,
                [done](Scene &s) { s.statusSays({done}); },
                [](Scene &s) {
                    s.clock.advance(5000);
                    return s.controller()->catalogPrepared();
                }});
    all.append({"import-recovery-failed", Mode::OnboardingRecovery, recoverable,
                [](Scene &s) {
                    // The recovery itself starts without trouble and returns job 8, a new one
                    // beside the failed job 7. The status answer then reports job 8 as failed, so
                    // the numbers here and in the next job belong together.
                    s.service->recoverCall.answer = [](const QString &) {
                        return test::Reply<qint64>::ready(8);
                    };
                    ImportJobModel failed = job(8, "failed", autoOrigin, partCounts);
                    failed.recoverable = true;
                    s.statusSays({failed});
                },
                [](Scene &s) {
                    s.controller()->pressOnboardingButton();
                    s.clock.advance(500);
                    // The panel opened on a job that had already failed, so isFailed() alone could
                    // hold before any recovery. The started flag rules that out, and the shown job
                    // is tested before it is dereferenced.
                    return s.controller()->autoRecoveryStarted() && s.controller()->shownJob()
                        && s.controller()->shownJob()->isFailed() && !s.controller()->busy();
                }});
    return all;
}

// Draws one shot; false when it could not.
bool render(test::FakeClock &clock, const Shot &shot, QSize size, const QString &folder)
{
    // Shared by the factory, the scene and this function, so it is still there for the calls at
    // the end, after the scene has been destroyed.
    auto service = std::make_shared<test::FakeImportService>();
    // Has to be in place before the document loads, because loading creates the panel and its
    // controller.
    ImportRecoveryOverlayController::setServiceFactory([service] { return service; });
    bool ok = false;
    {
        // The inner block destroys the scene before the factory is cleared and the held calls are
        // ended.
        Scene scene{clock, service, {}};
        if (shot.answers)
            shot.answers(scene);
        AuthSessionModel session;
        session.accessToken = QStringLiteral("screens-token");
        // The mode goes in as an int because the document declares it so. Mode and session are
        // required properties, which QML needs at creation; they cannot be set afterwards.
        const bool opened = scene.qml.load(document, size,
                                           {{QStringLiteral("mode"), int(shot.mode)},
                                            {QStringLiteral("session"), QVariant::fromValue(session)},
                                            {QStringLiteral("initialJob"), optionalVariant(shot.initial)}});
        if (!opened || !scene.controller()) {
            qWarning("%s: the panel did not open", qPrintable(shot.name));
        } else if (shot.act && !shot.act(scene)) {
            qWarning("%s: the panel did not reach its state", qPrintable(shot.name));
        } else {
            // The field's label has floated (its own short animation), the
            // blur's source is drawn, then a fresh frame.
            ok = test::waitForQuiet(scene.qml.window(), 300, 8000) && test::waitForFrame(scene.qml.window())
                && test::saveWindowPicture(scene.qml.window(), test::screenFileName(folder, shot.name, size));
        }
    }
    // Clears the factory so that the next shot does not start with this shot's service.
    ImportRecoveryOverlayController::setServiceFactory({});
    // Ends whatever the shot left without a reply, such as the held recover call, so that nothing
    // goes on waiting after it. This comes after the scene is gone, so no panel is left to react
    // and change the picture.
    service->statusCall.endUnanswered();
    service->recoverCall.endUnanswered();
    service->scheduleCall.endUnanswered();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before any window or font is used, so it comes ahead of the
    // theme and the scenes.
    QGuiApplication app(argc, argv);
    PlayerApp::applyApplicationTheme();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(folder);

    int failures = 0;
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        // The list is built anew for each window size, which gives 2 x 11 = 22 pictures when all
        // goes well.
        for (const Shot &shot : shots()) {
            // Each shot on a clock of its own, from zero.
            test::FakeClock clock;
            // A failed shot is counted and the loop goes on, so one run reports every broken
            // state; the exit code is 1 if there was at least one.
            if (!render(clock, shot, size, folder))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
