// The recovery of an interrupted first import in a real window, with the
// stand-in as the server: the home finds the job, the panel counts down and
// resumes it by itself, follows it to its end, prepares the catalog, and
// hands over to a refreshed home that finds nothing more to recover. The
// program's clock is a fake one moved along as the test waits, so the
// panel's seconds pass quickly.

#include "support/HomeScene.h"

#include "controller/import_m3u/ImportRecoveryOverlayController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

class TestImportRecoveryJourney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theHomeResumesAnInterruptedFirstImport()
    {
        test::Standin standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        test::FakeClock clock;
        test::HomeScene scene;
        const auto session = test::signedInSession(seed::recoveryLogin, seed::recoveryPassword);
        QVERIFY(session);
        QVERIFY(scene.load(*session, QSize(1280, 720)));

        // Time goes by ten times faster than the test waits.
        const auto moveOn = [&clock] { clock.advance(50); };
        const auto text = [&scene](const char *name) {
            QQuickItem *item = scene.find(QString::fromLatin1(name));
            return item ? item->property("text").toString() : QString();
        };
        const auto panel = [&scene]() -> ImportRecoveryOverlayController * {
            QQuickItem *overlay = scene.find(QStringLiteral("importOverlay"));
            return overlay ? overlay->findChild<ImportRecoveryOverlayController *>() : nullptr;
        };

        QVERIFY(test::spinUntil([&] { return panel() != nullptr; }, 30000, moveOn));
        QCOMPARE(text("importOverlayTitle"), QStringLiteral("Vamos retomar seu catalogo"));
        // The job can be resumed at once by hand; left alone, the countdown resumes it.
        QCOMPARE(text("importOnboardingButton"), QStringLiteral("Retomar recuperacao"));
        QVERIFY(panel()->countdownActive());
        QVERIFY(panel()->countdownSeconds() > 0);
        QVERIFY(!panel()->hidingAllowed());
        QVERIFY(!panel()->autoRecoveryStarted());

        QVERIFY(test::spinUntil([&] { return panel() && panel()->autoRecoveryStarted(); }, 30000, moveOn));
        QVERIFY(test::spinUntil([&] { return panel() && panel()->preparingCatalog(); }, 60000, moveOn));
        QCOMPARE(text("importOverlayTitle"), QStringLiteral("Preparando catalogo..."));
        QVERIFY(test::spinUntil([&] { return panel() && panel()->catalogPrepared(); }, 30000, moveOn));
        QCOMPARE(text("importOverlayTitle"), QStringLiteral("Seu catalogo esta pronto"));
        QCOMPARE(text("importOnboardingButton"), QStringLiteral("Explorar seu catalogo"));

        scene.scene().click(scene.find(QStringLiteral("importOnboardingButton")));
        // A refreshed home, which finds nothing more to recover.
        QVERIFY(test::spinUntil(
            [&] { return !panel() && scene.screen() && !scene.screen()->importWatch()->isCheckPending(); }, 30000,
            moveOn));
        QVERIFY(scene.waitForCatalog());
        for (int i = 0; i < 200; ++i)
            moveOn();
        QVERIFY(!panel());
        QCOMPARE(scene.screen()->overlayMode(), HomeScreenController::OverlayMode::None);
    }

    // The re-import a user starts from the home's account menu, followed to
    // its end; the panel then closes with Escape.
    void aManualReimportFromTheHome()
    {
        test::Standin standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
        test::FakeClock clock;
        test::HomeScene scene;
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(session);
        QVERIFY(scene.load(*session, QSize(1280, 720)));
        const auto moveOn = [&clock] { clock.advance(50); };
        const auto panel = [&scene]() -> ImportRecoveryOverlayController * {
            QQuickItem *overlay = scene.find(QStringLiteral("importOverlay"));
            return overlay ? overlay->findChild<ImportRecoveryOverlayController *>() : nullptr;
        };

        scene.screen()->showManualImportOverlay();
        QVERIFY(test::spinUntil([&] { return panel() && !panel()->busy(); }, 20000, moveOn));
        QVERIFY(panel()->reimportEnabled());
        scene.scene().type(scene.find(QStringLiteral("linkTextArea")), standin.baseUrl() + "/lista/boa.m3u");
        QVERIFY(test::spinUntil([&] { return panel()->linkText().endsWith(QStringLiteral("/lista/boa.m3u")); }));
        scene.scene().click(scene.find(QStringLiteral("importReimportButton")));
        QVERIFY(test::spinUntil([&] { return panel()->running(); }, 10000, moveOn));
        QVERIFY(test::spinUntil([&] { return panel() && !panel()->running(); }, 60000, moveOn));
        QCOMPARE(panel()->statusTitle(), QStringLiteral("Atualização concluída"));
        // The next one waits for the account's interval.
        QVERIFY(!panel()->reimportEnabled());

        scene.scene().key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return !panel(); }, 10000, moveOn));
        QCOMPARE(scene.screen()->overlayMode(), HomeScreenController::OverlayMode::None);
    }
};

QTEST_MAIN(TestImportRecoveryJourney)
#include "tst_import_recovery_journey.moc"
