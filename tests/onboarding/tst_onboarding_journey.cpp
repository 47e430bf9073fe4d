// A new account's first minutes in a real window, with the stand-in as the
// server and its playlist server as the user's list: registration, two
// profiles, the profile choice, the link checked and imported, the job
// followed to its end, the home; and the profile chips from the keyboard.

#include "support/PrehomeScene.h"

#include "app/navigator/Navigator.h"
#include "controller/gate/SessionGateController.h"
#include "controller/onboarding/OnboardingFlowController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQmlProperty>
#include <QTest>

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
    // Registers a new account, which starts at the profiles step.
    bool registerNewAccount()
    {
        m_scene->click(find(QStringLiteral("createAccountButton")));
        if (!waitFor(QStringLiteral("registerView")))
            return false;
        const QString login = QStringLiteral("nova%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        m_scene->type(find(QStringLiteral("nameField")), QStringLiteral("Nova Pessoa"));
        m_scene->type(find(QStringLiteral("emailField")), login + QStringLiteral("@example.com"));
        m_scene->type(find(QStringLiteral("loginField")), login);
        m_scene->type(find(QStringLiteral("passwordField")), QStringLiteral("segredo123"));
        m_scene->type(find(QStringLiteral("confirmField")), QStringLiteral("segredo123"));
        m_scene->click(find(QStringLiteral("registerButton")));
        return waitFor(QStringLiteral("profilesStep"));
    }
    // The tool tips shown, by their text (they are popups in the window's
    // overlay, outside the scene's root).
    QStringList toolTipsShown() const
    {
        QStringList texts;
        const std::function<void(QQuickItem *, bool)> walk = [&](QQuickItem *item, bool inPopup) {
            if (!item->isVisible())
                return;
            inPopup = inPopup || QByteArray(item->metaObject()->className()).startsWith("QQuickPopupItem");
            const QString text = item->property("text").toString();
            if (inPopup && !text.isEmpty() && !texts.contains(text))
                texts.append(text);
            for (QQuickItem *child : item->childItems())
                walk(child, inPopup);
        };
        walk(m_scene->window()->contentItem(), false);
        return texts;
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
        // A new account starts at the profiles, with none yet.
        QVERIFY(registerNewAccount());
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

    // The chips from the keyboard (Tab to a chip, Space picks it, its pencil
    // puts the focus in the name field), and the delete button's tip, which
    // goes when the dialog it opens comes.
    void profileChipsByKeyboardAndTheDeleteTip()
    {
        QVERIFY(registerNewAccount());
        addProfile(QStringLiteral("Ana"));
        QVERIFY(test::spinUntil([&] { return textOf(QStringLiteral("profileQuotaCount")) == "1/5"; }));
        QVERIFY(test::spinUntil([&] { return !flow()->busy(); }));
        addProfile(QStringLiteral("Bia"));
        QVERIFY(test::spinUntil([&] { return textOf(QStringLiteral("profileQuotaCount")) == "2/5"; }));
        QVERIFY(test::spinUntil([&] { return !flow()->busy(); }));
        QCOMPARE(flow()->chosenProfile()->name, QStringLiteral("Bia"));

        QQuickItem *field = find(QStringLiteral("profileNameField"));
        m_scene->click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Back from the field: Bia's delete, Bia's pencil, Bia, Ana's delete,
        // Ana's pencil, Ana.
        const QList<QQuickItem *> names = m_scene->findPrefixed(QStringLiteral("profileChipName"));
        QCOMPARE(names.size(), 2);
        QQuickItem *ana = names.at(0)->parentItem()->parentItem();
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(m_scene->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(ana->hasActiveFocus());
        QQuickItem *ring = ana->findChild<QQuickItem *>(QStringLiteral("focusRing"));
        QVERIFY(ring && ring->isVisible());
        m_scene->key(Qt::Key_Space);
        QTRY_COMPARE(flow()->chosenProfile()->name, QStringLiteral("Ana"));

        // The pencil, from the keyboard: the name field takes the name and the focus.
        m_scene->key(Qt::Key_Tab);
        QQuickItem *edit = ana->findChild<QQuickItem *>(QStringLiteral("profileChipEdit"));
        QTRY_VERIFY(edit->hasActiveFocus());
        m_scene->key(Qt::Key_Space);
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QStringLiteral("Ana"));
        QCOMPARE(textOf(QStringLiteral("profileSaveButton")), QStringLiteral("Salvar"));

        // The pointer on Bia's delete button shows its tip; the dialog takes it away.
        QQuickItem *bia = names.at(1)->parentItem()->parentItem();
        QQuickItem *remove = bia->findChild<QQuickItem *>(QStringLiteral("profileChipDelete"));
        const QPoint at = test::QmlScene::sceneRect(remove).center().toPoint();
        QTest::mouseMove(m_scene->window(), at);
        QTRY_VERIFY(toolTipsShown().contains(QStringLiteral("Excluir")));
        QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, at);
        QVERIFY(waitFor(QStringLiteral("deleteProfileDialog")));
        QTest::mouseMove(m_scene->window(), at + QPoint(1, 0));
        QTRY_VERIFY2(!toolTipsShown().contains(QStringLiteral("Excluir")),
                     qPrintable(toolTipsShown().join(QLatin1Char(','))));
        QTest::qWait(300);
        QVERIFY(!toolTipsShown().contains(QStringLiteral("Excluir")));
        m_scene->key(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("deleteProfileDialog")));
    }
};

QTEST_MAIN(TestOnboardingJourney)
#include "tst_onboarding_journey.moc"
