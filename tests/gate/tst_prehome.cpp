#include "support/PrehomeScene.h"

#include "app/AppTheme.h"
#include "app/navigator/Navigator.h"
#include "controller/gate/SessionGateController.h"
#include "service/session/SessaoService.h"
#include "service/session/SessionStorageService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QQmlProperty>
#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

// Walks the screens before the home in a real window, with the stand-in as
// the server: sign-in, registration, profile choice, the home and back.
class TestPrehome : public QObject
{
    Q_OBJECT

private:
    // Declared before the scene on purpose: members are destroyed in reverse order, so the scene
    // goes first here too, as in cleanup().
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::PrehomeScene> m_scene;

    Navigator *navigator() const
    {
        return m_scene->root()->findChild<Navigator *>(QStringLiteral("appNavigator"));
    }
    // The gate of the window's first route, wherever it sits in it.
    SessionGateController *gate() const
    {
        // Gives null while the navigator, its first route or that route's item is missing. The
        // search goes down through all descendants, so it finds the gate both inside the update
        // gate and without it. Do not keep the result across a sign-out, which destroys this
        // controller.
        NavigatorRoute *first = navigator() ? navigator()->routeAt(0) : nullptr;
        return first && first->item()
            ? first->item()->findChild<SessionGateController *>(QStringLiteral("sessionGateController"))
            : nullptr;
    }
    // Polls until an item of that name exists, and returns false when the time runs out. It says
    // nothing about other items of the same page, which may need a wait of their own.
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return test::spinUntil([&] { return m_scene->find(name) != nullptr; }, timeoutMs);
    }
    // Fills in the form but does not submit it, so that a test can choose between the button and
    // the Return key. The login page must already be there, as the fields are looked up without a
    // wait.
    void signIn(const QString &login, const QString &password)
    {
        m_scene->type(m_scene->find(QStringLiteral("loginField")), login);
        m_scene->type(m_scene->find(QStringLiteral("passwordField")), password);
    }

private Q_SLOTS:
    void init()
    {
        // A failed init() is followed by no cleanup(): the last test's scene
        // and stand-in go first, before this test installs its own.
        m_scene.reset();
        m_standin.reset();
        // The server must be up before the window is loaded, because the gate starts its work as
        // part of the program root.
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_scene = std::make_unique<test::PrehomeScene>();
        // The window's root: one navigator whose first route is the update
        // gate over the session gate.
        QVERIFY(m_scene->loadProgramRoot(QSize(1280, 720)));
        // With nothing stored, the session check ends on the login page. Waiting for it here lets
        // each test type at once.
        QVERIFY(waitFor(QStringLiteral("loginView")));
    }
    void cleanup()
    {
        // The window goes first, so that nothing in it still calls a server that has been taken
        // down.
        m_scene.reset();
        m_standin.reset();
    }

    void signInChooseProfileAndSignOut()
    {
        // The login is typed with blanks on both sides; the profile page must still show the bare
        // login, which proves that they were trimmed.
        signIn(QStringLiteral("  ") + seed::demoLogin + QStringLiteral(" "), seed::demoPassword);
        m_scene->click(m_scene->find(QStringLiteral("loginButton")));

        QVERIFY(waitFor(QStringLiteral("profileSelectionView")));
        QCOMPARE(gate()->screen(), SessionGateController::Screen::Profiles);
        QCOMPARE(m_scene->find(QStringLiteral("profileLogin"))->property("text").toString(),
                 QString::fromLatin1(seed::demoLogin));
        const QList<QQuickItem *> cards = m_scene->findPrefixed(QStringLiteral("profileCard_"));
        QCOMPARE(cards.size(), 3); // Ana, Bruno, Infantil

        // The card pointers belong to the profile page, which is removed once the home is shown,
        // so the list is not used after this click.
        m_scene->click(cards.at(1));
        QVERIFY(waitFor(QStringLiteral("homeView")));
        // This session belongs to the current gate and is read only up to the menu label check,
        // before signing out destroys that gate.
        const auto &session = gate()->session();
        QVERIFY(session && session->selectedProfile);
        QCOMPARE(gate()->screenKey(),
                 QStringLiteral("home-%1-%2").arg(session->account.id).arg(session->selectedProfile->id));
        // Waited for separately, because finding the home page does not mean that its menu is
        // there yet.
        QVERIFY(waitFor(QStringLiteral("profileMenuLabel")));
        QCOMPARE(m_scene->find(QStringLiteral("profileMenuLabel"))->property("text").toString(),
                 session->selectedProfile->name);
        // The pages before the home are gone once it is there, the session
        // check's too: none keeps its backdrop, pictures and layers hidden
        // under the home.
        QTRY_VERIFY(test::itemsNamed(m_scene->window()->contentItem(), u"demoBackdrop").isEmpty());

        // Signing out from the home's account menu replaces every route with
        // a new session gate, not wrapped in an update gate.
        QPointer<SessionGateController> firstGate = gate();
        // The account menu opens when the pointer rests on it, so the pointer is moved there first
        // and the entry is then awaited.
        QTest::mouseMove(m_scene->window(),
                         test::QmlScene::sceneRect(m_scene->find(QStringLiteral("accountProfileMenu")))
                             .center()
                             .toPoint());
        QQuickItem *signOut = nullptr;
        QVERIFY(test::spinUntil(
            [&] {
                // More than one item may carry this name, hidden ones included, so the search
                // takes only one that is visible and can really be clicked.
                for (QQuickItem *item : test::itemsNamed(m_scene->window()->contentItem(), u"menuSignOut")) {
                    if (item->isVisible())
                        signOut = item;
                }
                return signOut != nullptr;
            },
            5000));
        QTest::mouseMove(m_scene->window(), test::QmlScene::sceneRect(signOut).center().toPoint());
        m_scene->click(signOut);
        QVERIFY(waitFor(QStringLiteral("loginView")));
        // The QPointer turns null when the old controller is deleted. That can happen a little
        // after the new login page appears, hence the repeated check.
        QTRY_VERIFY(firstGate.isNull());
        // A depth of one shows that the routes were replaced and that the login page was not
        // pushed on top of the home.
        QCOMPARE(navigator()->depth(), 1);
        QQuickItem *newRoot = navigator()->routeAt(0)->item();
        QVERIFY(newRoot);
        QVERIFY(newRoot->objectName() != QLatin1String("versionUpdateGate"));
        QVERIFY(!m_scene->find(QStringLiteral("versionUpdateGate")));
        QVERIFY(gate());
        // The session must be gone from three places: the new gate, the process-wide service and
        // the file on disk. If one kept it, the user could be signed in again without a password.
        QVERIFY(!gate()->session());
        QVERIFY(!SessaoService::instance().session());
        QVERIFY(!QFile::exists(SessionStorageService::sessionFile()));
        QCOMPARE(m_scene->find(QStringLiteral("loginField"))->property("text").toString(), QString());
    }

    // Each row pairs another key with another card, so three rows cover the three accepted keys
    // and the three positions.
    void keyboardChoosesAProfile_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("card"); // the one chosen, in the session's order
        QTest::newRow("Return on the first") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter on the second") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space on the third") << int(Qt::Key_Space) << 2;
    }
    void keyboardChoosesAProfile()
    {
        QFETCH(int, key);
        QFETCH(int, card);
        signIn(seed::demoLogin, seed::demoPassword);
        m_scene->click(m_scene->find(QStringLiteral("loginButton")));
        QVERIFY(waitFor(QStringLiteral("profileSelectionView")));
        const QList<QQuickItem *> cards = m_scene->findPrefixed(QStringLiteral("profileCard_"));
        QCOMPARE(cards.size(), 3);
        // A card without a ring item counts as not showing one. The check in the Tab loop, which
        // wants the ring on the focused card, would then fail.
        const auto ringShown = [](QQuickItem *item) {
            auto *ring = item->findChild<QQuickItem *>(QStringLiteral("focusRing"));
            return ring && ring->isVisible();
        };
        for (QQuickItem *item : cards)
            QVERIFY2(!ringShown(item), "no ring before the keyboard is used");

        // Tab walks the cards in order, the ring on the focused one only.
        for (int i = 0; i < cards.size(); ++i) {
            // The first Tab must reach card 0, so nothing on the page may come before the cards in
            // the focus order.
            m_scene->key(Qt::Key_Tab);
            QTRY_VERIFY2(cards.at(i)->hasActiveFocus(), qPrintable(QStringLiteral("card %1").arg(i)));
            for (int j = 0; j < cards.size(); ++j)
                QCOMPARE(ringShown(cards.at(j)), i == j);
        }
        // After the walk the focus is on the last card, index 2. For card 1 the loop runs once,
        // with i = 2, and steps back to index 1; for card 0 it runs twice and for card 2 not at
        // all.
        for (int i = cards.size() - 1; i > card; --i)
            QTest::keyClick(m_scene->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(cards.at(card)->hasActiveFocus());

        // The name is copied before the key is pressed, because the card disappears with its page.
        const QString chosen = cards.at(card)
                                   ->findChild<QQuickItem *>(QStringLiteral("profileName"))
                                   ->property("text")
                                   .toString();
        m_scene->key(Qt::Key(key));
        QVERIFY(waitFor(QStringLiteral("homeView")));
        const auto &session = gate()->session();
        QVERIFY(session && session->selectedProfile);
        QCOMPARE(session->selectedProfile->name, chosen);
    }

    void wrongPasswordShowsServerMessage()
    {
        const QString expected =
            m_standin->login(QString::fromLatin1(seed::demoLogin), QStringLiteral("errada")).message();
        // With an empty text the comparison below would also pass for a page that shows no
        // message.
        QVERIFY(!expected.isEmpty());

        signIn(QString::fromLatin1(seed::demoLogin), QStringLiteral("errada"));
        // The focus is still in the password field, the last one typed into, so this submits the
        // form without the button.
        m_scene->key(Qt::Key_Return);
        QVERIFY(waitFor(QStringLiteral("loginError")));
        QQuickItem *error = m_scene->find(QStringLiteral("loginError"));
        QCOMPARE(error->property("text").toString(), expected);
        QCOMPARE(error->property("color").value<QColor>(), AppTheme().error);
        // The form stays as it was, ready for another try.
        QCOMPARE(m_scene->find(QStringLiteral("loginField"))->property("text").toString(),
                 QString::fromLatin1(seed::demoLogin));
        QVERIFY(m_scene->find(QStringLiteral("loginButton"))->isEnabled());
        QCOMPARE(gate()->screen(), SessionGateController::Screen::Login);
    }

    void busySignInDisablesButtonsAndIgnoresEnter()
    {
        // The 1.5 s delay keeps the request open long enough to look at the busy page. The wrong
        // password then brings the run back to the login form, where the button can be checked
        // again.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("auth_service_v1.php"),
                                     .endpoint = QStringLiteral("player_auth_login"),
                                     .delayMs = 1500}));
        signIn(QString::fromLatin1(seed::demoLogin), QStringLiteral("errada"));
        m_scene->key(Qt::Key_Return);
        QVERIFY(test::spinUntil([&] { return !m_scene->find(QStringLiteral("loginButton"))->isEnabled(); },
                                3000));
        QVERIFY(!m_scene->find(QStringLiteral("createAccountButton"))->isEnabled());
        QVERIFY(!m_scene->find(QStringLiteral("quitButton"))->isEnabled());
        // A disabled field would lose the keyboard focus, and the Return below would then prove
        // nothing about the form ignoring it.
        QVERIFY(m_scene->find(QStringLiteral("passwordField"))->isEnabled());
        m_scene->key(Qt::Key_Return); // inert while the request runs
        QVERIFY(waitFor(QStringLiteral("loginError")));
        QVERIFY(m_scene->find(QStringLiteral("loginButton"))->isEnabled());
    }

    void registerNewAccount()
    {
        m_scene->click(m_scene->find(QStringLiteral("createAccountButton")));
        QVERIFY(waitFor(QStringLiteral("registerView")));
        QCOMPARE(gate()->screenKey(), QStringLiteral("prehome-register"));

        // The remainder keeps the last five digits of the clock in milliseconds, so 1700000012345
        // gives novo12345. Leading zeros are dropped.
        const QString login = QStringLiteral("novo%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        m_scene->type(m_scene->find(QStringLiteral("nameField")), QStringLiteral("Nova Pessoa "));
        m_scene->type(m_scene->find(QStringLiteral("emailField")), login + QStringLiteral("@example.com"));
        // The blank in front of the login must not reach the account; the comparison with the bare
        // login below checks that.
        m_scene->type(m_scene->find(QStringLiteral("loginField")), QStringLiteral(" ") + login);
        m_scene->type(m_scene->find(QStringLiteral("passwordField")), QStringLiteral("segredo123"));
        m_scene->type(m_scene->find(QStringLiteral("confirmField")), QStringLiteral("segredo123"));
        m_scene->click(m_scene->find(QStringLiteral("registerButton")));

        // Waits for the session and not for a page, so the test does not depend on which page
        // follows a registration.
        QVERIFY(test::spinUntil([&] { return gate()->session().has_value(); }));
        QCOMPARE(gate()->session()->account.login, login);
        QVERIFY(!m_scene->find(QStringLiteral("registerView")));
        // The session from the registration is taken over directly, without a pass through the
        // validation page.
        QVERIFY(gate()->screen() != SessionGateController::Screen::Validation);
    }

    // The login is typed but never submitted, so finding the field empty on return shows that a
    // visit to the registration page drops the form's contents.
    void switchingToRegistrationAndBackEmptiesTheForm()
    {
        m_scene->type(m_scene->find(QStringLiteral("loginField")), QStringLiteral("alguem"));
        m_scene->click(m_scene->find(QStringLiteral("createAccountButton")));
        QVERIFY(waitFor(QStringLiteral("registerView")));
        m_scene->click(m_scene->find(QStringLiteral("backToLoginButton")));
        QVERIFY(waitFor(QStringLiteral("loginView")));
        QCOMPARE(m_scene->find(QStringLiteral("loginField"))->property("text").toString(), QString());
    }
};

QTEST_MAIN(TestPrehome)
#include "tst_prehome.moc"
