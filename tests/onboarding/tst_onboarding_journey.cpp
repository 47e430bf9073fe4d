// A new account's first minutes in a real window, with the stand-in as the
// server and its playlist server as the user's list: registration, two
// profiles, the profile choice, the link checked and imported, the job
// followed to its end, the home.

#include "PrehomeScene.h"

#include "app/navigator/Navigator.h"
#include "controller/gate/SessionGateController.h"
#include "controller/onboarding/OnboardingFlowController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QDateTime>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TelvoraPlugin)

using namespace telvora;

class TestOnboardingJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::PrehomeScene> m_scene;

    QQuickItem *find(const QString &name) const { return m_scene->find(name); }
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return test::spinUntil([&] { return find(name) != nullptr; }, timeoutMs);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    OnboardingFlowController *flow() const
    {
        QQuickItem *view = find(QStringLiteral("onboardingFlowView"));
        return view ? view->findChild<OnboardingFlowController *>() : nullptr;
    }
    bool enabled(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isEnabled();
    }
    void addProfile(const QString &name)
    {
        m_scene->type(find(QStringLiteral("profileNameField")), name);
        m_scene->click(find(QStringLiteral("profileSaveButton")));
    }

private Q_SLOTS:
    void init()
    {
        m_scene.reset();
        m_standin.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_scene = std::make_unique<test::PrehomeScene>();
        QVERIFY(m_scene->loadProgramRoot(QSize(1280, 720)));
        QVERIFY(waitFor(QStringLiteral("loginView")));
    }
    void cleanup()
    {
        m_scene.reset();
        m_standin.reset();
    }

    void registerOnboardAndReachTheHome()
    {
        m_scene->click(find(QStringLiteral("createAccountButton")));
        QVERIFY(waitFor(QStringLiteral("registerView")));
        const QString login = QStringLiteral("nova%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        m_scene->type(find(QStringLiteral("nameField")), QStringLiteral("Nova Pessoa"));
        m_scene->type(find(QStringLiteral("emailField")), login + QStringLiteral("@example.com"));
        m_scene->type(find(QStringLiteral("loginField")), login);
        m_scene->type(find(QStringLiteral("passwordField")), QStringLiteral("segredo123"));
        m_scene->type(find(QStringLiteral("confirmField")), QStringLiteral("segredo123"));
        m_scene->click(find(QStringLiteral("registerButton")));

        // A new account starts at the profiles, with none yet.
        QVERIFY(waitFor(QStringLiteral("profilesStep")));
        QCOMPARE(textOf(QStringLiteral("onboardingStepTitle")), QStringLiteral("Criar perfis"));
        QCOMPARE(textOf(QStringLiteral("profileQuotaCount")), QStringLiteral("0/5"));

        addProfile(QStringLiteral("Ana"));
        QVERIFY(test::spinUntil([&] { return textOf(QStringLiteral("profileQuotaCount")) == "1/5"; }));
        QVERIFY(test::spinUntil([&] { return !flow()->busy(); }));
        addProfile(QStringLiteral("Bia"));
        QVERIFY(test::spinUntil([&] { return textOf(QStringLiteral("profileQuotaCount")) == "2/5"; }));
        QVERIFY(test::spinUntil([&] { return !flow()->busy(); }));
        // The last profile added is the chosen one.
        QCOMPARE(flow()->chosenProfile()->name, QStringLiteral("Bia"));
        QCOMPARE(m_scene->findPrefixed(QStringLiteral("profileChipName")).size(), 2);

        m_scene->click(find(QStringLiteral("continueToListButton")));
        QVERIFY(waitFor(QStringLiteral("playlistLinkField")));
        QVERIFY(test::spinUntil([&] { return find(QStringLiteral("profilesStep")) == nullptr; }));
        QCOMPARE(flow()->session()->selectedProfile->name, QStringLiteral("Bia"));
        QVERIFY(!enabled(QStringLiteral("importButton")));

        m_scene->type(find(QStringLiteral("playlistLinkField")), m_standin->baseUrl() + "/lista/boa.m3u");
        m_scene->click(find(QStringLiteral("probeButton")));
        QVERIFY(waitFor(QStringLiteral("probeResultCard")));
        QCOMPARE(flow()->probeResult()->title(), QStringLiteral("Lista M3U encontrada"));
        QVERIFY(test::spinUntil([&] { return enabled(QStringLiteral("importButton")); }));

        m_scene->click(find(QStringLiteral("importButton")));
        QVERIFY(waitFor(QStringLiteral("importStatusCard")));
        QVERIFY(!find(QStringLiteral("probeResultCard")));
        QVERIFY(!enabled(QStringLiteral("playlistLinkField")));
        QVERIFY(waitFor(QStringLiteral("finishOnboardingButton"), 60000));
        QCOMPARE(textOf(QStringLiteral("importStatusTitle")), QStringLiteral("Importacao concluida."));

        m_scene->click(find(QStringLiteral("finishOnboardingButton")));
        QVERIFY(waitFor(QStringLiteral("homeView"), 20000));
    }
};

QTEST_MAIN(TestOnboardingJourney)
#include "tst_onboarding_journey.moc"
