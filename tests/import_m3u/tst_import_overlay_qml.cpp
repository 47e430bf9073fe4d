// The import panel as QML builds it, over a fake import service on a fake
// clock: it draws its controller's texts, takes the keyboard focus, and
// forwards Escape, its buttons and the link typed into it; the jobs it hands
// back keep their type for the home.

#include "support/CatalogFakes.h"

#include "app/PlayerApp.h"
#include "controller/import_m3u/ImportRecoveryOverlayController.h"
#include "model/catalog/OptionalVariant.h"
#include "support/FakeClock.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"

#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;
using Mode = ImportRecoveryOverlayController::Mode;

namespace {

using JobReply = Reply<std::optional<ImportJobModel>>;

// The host stands in for the home. Its closes counter goes up on each close request and the panel
// stays loaded, so one test can count several closes. The two job properties stay undefined until
// their signal comes, which lets a test wait on isValid().
const QString scene = QStringLiteral(R"(
Item {
    id: root
    required property int mode
    required property var session
    property var initialJob
    property int closes: 0
    property var finishedJob
    property var updatedJob

    Rectangle { id: home; anchors.fill: parent; color: "#2a3140" }
    ImportRecoveryOverlay {
        objectName: "overlay"
        anchors.fill: parent
        mode: root.mode
        session: root.session
        initialJob: root.initialJob
        backdropItems: [home]
        onCloseRequested: root.closes++
        onFinished: (job) => root.finishedJob = job
        onJobUpdated: (job) => root.updatedJob = job
    }
}
)");

// Counts, dates and the recoverable flag keep the model's own defaults. A test that needs one of
// them sets it on the returned copy.
ImportJobModel job(qint64 id, const QString &status, const QString &origin)
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    j.originContext = origin;
    return j;
}

} // namespace

class ImportOverlayQmlTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> m_clock;
    // Shared because the factory set in init() hands the same object to the controller, while the
    // tests go on changing its answers and reading its calls.
    std::shared_ptr<FakeImportService> m_service;
    std::unique_ptr<QmlScene> m_scene;

    // Set the service's answers before calling this: the panel asks for the status while it loads.
    // An absent initial job still goes in as a property, through optionalVariant. The result says
    // whether the scene loaded, so callers wrap it in QVERIFY before using find().
    bool open(Mode mode, const std::optional<ImportJobModel> &initial = std::nullopt)
    {
        AuthSessionModel session;
        session.accessToken = QStringLiteral("qml-token");
        return m_scene->load(scene, QSize(1280, 720),
                             {{QStringLiteral("mode"), int(mode)},
                              {QStringLiteral("session"), QVariant::fromValue(session)},
                              {QStringLiteral("initialJob"), optionalVariant(initial)}});
    }
    QQuickItem *find(const QString &name) const { return m_scene->find(name); }
    QString textOf(const QString &name) const { return find(name)->property("text").toString(); }
    int closes() const { return m_scene->root()->property("closes").toInt(); }
    // Looks under the overlay item by both type and object name. findChild gives null when either
    // does not match, which is why manualPanel() checks the pointer before using it.
    ImportRecoveryOverlayController *controller() const
    {
        return find(QStringLiteral("overlay"))
            ->findChild<ImportRecoveryOverlayController *>(QStringLiteral("importOverlayController"));
    }
    // Gives the same answer to each later status call, whatever id it asks for; nullopt stands for
    // a service that knows no job.
    void statusSays(const std::optional<ImportJobModel> &answer)
    {
        m_service->statusCall.answer = [answer](const std::optional<qint64> &) {
            return JobReply::ready(answer);
        };
    }

private Q_SLOTS:
    void initTestCase() { PlayerApp::applyApplicationTheme(); }

    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_service = std::make_shared<FakeImportService>();
        // Must be in place before a test opens the scene, because the controller made there gets
        // its service from this factory. The lambda holds its own reference to the service until
        // cleanup() replaces the factory.
        ImportRecoveryOverlayController::setServiceFactory([service = m_service] { return service; });
        m_scene = std::make_unique<QmlScene>();
    }
    void cleanup()
    {
        // The scene goes first, so that no panel is left to react while the calls are ended and
        // the service and the clock are taken away.
        m_scene.reset();
        ImportRecoveryOverlayController::setServiceFactory({});
        m_service->statusCall.endUnanswered();
        m_service->recoverCall.endUnanswered();
        m_service->scheduleCall.endUnanswered();
        m_service.reset();
        m_clock.reset();
    }

    void manualPanel()
    {
        statusSays(std::nullopt);
        // Leaves the re-import call without an answer, so the panel is still busy when the test
        // looks at the disabled button below.
        m_service->scheduleCall.holdAll();
        QVERIFY(open(Mode::Manual));
        QVERIFY(controller());
        // Opening the panel asks for the status by itself, and just once.
        QCOMPARE(m_service->statusCall.count(), 1);
        QCOMPARE(textOf(QStringLiteral("importOverlayTitle")), QStringLiteral("Importar lista M3U"));
        QVERIFY(find(QStringLiteral("importLinkField"))->isVisible());
        QVERIFY(!find(QStringLiteral("importOnboardingButton"))->isVisible());
        QVERIFY(!find(QStringLiteral("importStatusCard"))->isVisible());
        // The focus is there without a click, so keys reach the panel at once.
        QVERIFY(find(QStringLiteral("overlay"))->hasActiveFocus());

        m_scene->type(find(QStringLiteral("linkTextArea")), QStringLiteral(" http://lista/get.php "));
        // The controller keeps the link as typed, blanks included; they are cut off only in what
        // goes to the service, as the schedule call below shows.
        QCOMPARE(controller()->linkText(), QStringLiteral(" http://lista/get.php "));
        m_scene->click(find(QStringLiteral("importReimportButton")));
        QCOMPARE(m_service->scheduleCall.count(), 1);
        QCOMPARE(m_service->scheduleCall.args.first().url, QStringLiteral("http://lista/get.php"));
        QVERIFY(!find(QStringLiteral("importReimportButton"))->isEnabled());

        // Escape from inside the field too.
        m_scene->key(Qt::Key_Escape);
        QCOMPARE(closes(), 1);
        // The re-import call is still open here: in the manual look a running call does not keep
        // the user from leaving.
        m_scene->click(find(QStringLiteral("importBackButton")));
        QCOMPARE(closes(), 2);
    }

    // The status card and the error show what the controller says.
    void statusCardAndError()
    {
        ImportJobModel last = job(3, "failed", ImportJobModel::originManualReimport);
        // A failed job that is also recoverable makes the manual look offer its resume button.
        last.recoverable = true;
        statusSays(last);
        m_service->recoverCall.answer = [](const QString &) {
            return Reply<qint64>::failing(QStringLiteral("Nada para retomar."), Failure::Kind::business);
        };
        QVERIFY(open(Mode::Manual));
        QVERIFY(find(QStringLiteral("importStatusCard"))->isVisible());
        QCOMPARE(textOf(QStringLiteral("statusTitle")),
                 QStringLiteral("A ultima importacao foi interrompida."));
        // The job has no counts and no dates, so the card has a single row and this name can only
        // mean the status value.
        QCOMPARE(textOf(QStringLiteral("statusRowValue")), QStringLiteral("Interrompida"));
        QQuickItem *resume = find(QStringLiteral("importManualResumeButton"));
        QVERIFY(resume->isVisible());
        m_scene->click(resume);
        // Comparing the whole argument list checks the context text and also that a single click
        // made a single call.
        QCOMPARE(m_service->recoverCall.args, QList<QString>{QStringLiteral("manual_recovery")});
        // The failure need not be on screen right after the click, so the test lets events run
        // until the error shows.
        QVERIFY(spinUntil([&] { return find(QStringLiteral("importOverlayError"))->isVisible(); }, 2000));
        QCOMPARE(textOf(QStringLiteral("importOverlayError")), QStringLiteral("Nada para retomar."));
        // The error takes the card's place, although the failed job is still the last one known.
        QVERIFY(!find(QStringLiteral("importStatusCard"))->isVisible());
    }

    // The countdown: its button waits and Escape does nothing; after the
    // automatic resume the button and Escape hide the panel.
    void recoveryPanel()
    {
        // Both answers are set before the panel opens, as the resume starts by itself when the
        // countdown ends: recovery gives job 8, and the status then reports job 8 as importing.
        m_service->recoverCall.answer = [](const QString &) { return Reply<qint64>::ready(8); };
        statusSays(job(8, "importing", ImportJobModel::originOnboardingAutoRecovery));
        QVERIFY(open(Mode::OnboardingRecovery));
        QQuickItem *button = find(QStringLiteral("importOnboardingButton"));
        QVERIFY(button->isVisible());
        QVERIFY(!find(QStringLiteral("importOverlayManual"))->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("A recuperacao comeca em 10 s"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(textOf(QStringLiteral("badgeSeconds")), QStringLiteral("10"));
        m_scene->key(Qt::Key_Escape);
        m_scene->click(button);
        // Neither the key nor the click may get through while the countdown runs.
        QCOMPARE(closes(), 0);

        // The fake clock moves 3 s, so 10 becomes 7. The next 7 s bring it to 0, and the one
        // recovery call is made without any click.
        m_clock->advance(3000);
        QCOMPARE(textOf(QStringLiteral("badgeSeconds")), QStringLiteral("7"));
        m_clock->advance(7000);
        QCOMPARE(m_service->recoverCall.count(), 1);
        QCOMPARE(textOf(QStringLiteral("importOverlayTitle")),
                 QStringLiteral("Estamos completando seu catalogo"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("Ocultar esta tela"));
        QVERIFY(find(QStringLiteral("badgeSpinner"))->isVisible());
        m_scene->click(button);
        QCOMPARE(closes(), 1);
        m_scene->key(Qt::Key_Escape);
        QCOMPARE(closes(), 2);
    }

    // The jobs handed to the home are still ImportJobModels when they get
    // there (the home's controller takes nothing else).
    void finishedRecoveryHandsItsJobOver()
    {
        const ImportJobModel done = job(7, "finished", ImportJobModel::originOnboardingInitial);
        statusSays(done);
        QVERIFY(open(Mode::OnboardingRecovery, done));
        // updatedJob turns valid once the panel has reported the finished job, without any action
        // by the user.
        QVERIFY(spinUntil([&] { return m_scene->root()->property("updatedJob").isValid(); }, 2000));
        QCOMPARE(variantValue<ImportJobModel>(m_scene->root()->property("updatedJob")), done);
        QVERIFY(find(QStringLiteral("importPreparationLine"))->isVisible());
        QCOMPARE(textOf(QStringLiteral("preparationText")), QStringLiteral("Preparando catalogo... 5s"));

        // The finished job starts a preparation of 5 s; moving the clock by all of it brings the
        // ready title and a button that can be clicked.
        m_clock->advance(5000);
        QCOMPARE(textOf(QStringLiteral("importOverlayTitle")), QStringLiteral("Seu catalogo esta pronto"));
        m_scene->click(find(QStringLiteral("importOnboardingButton")));
        QCOMPARE(variantValue<ImportJobModel>(m_scene->root()->property("finishedJob")), done);
        // Exploring the catalogue reports the job through finished and must not ask for a close as
        // well.
        QCOMPARE(closes(), 0);
    }
};

// The scene needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(ImportOverlayQmlTest)
#include "tst_import_overlay_qml.moc"
