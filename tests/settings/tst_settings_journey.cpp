#include "support/HomeScene.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/home/HomeScreenController.h"
#include "controller/settings/SettingsViewController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

// The settings overlay in a real window over the home, against the stand-in,
// driven with the mouse and keys as a user of the one-profile account: every
// control of every tab within reach and clear of the version pill from the
// smallest window up, a profile renamed (the home's menu follows), the owner's name saved, the
// e-mail code let expire, sent again and confirmed, the password changed
// (and signed in with), a profile created, edited and deleted through the
// dialog, and a switch to another profile, which leaves one fresh home.
// Each function opens a new home and overlay; the stand-in's account
// carries over from one to the next.
class TestSettingsJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    // The password the server holds at present for the one-profile account. The password test
    // replaces it, so that the homes opened later can still sign in.
    QString m_password = QString::fromLatin1(seed::oneProfilePassword);

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    QList<QQuickItem *> findAll(const QString &name) const { return m_scene->findAll(name); }
    QQuickItem *childNamed(QQuickItem *under, const QString &name) const
    {
        return test::HomeScene::childNamed(under, name);
    }
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return m_scene->waitFor(name, timeoutMs);
    }
    bool waitUntilGone(const QString &name) const
    {
        // Once the item can no longer be found, one more frame is awaited, so that positions read
        // next belong to the layout without it.
        return test::spinUntil([&] { return find(name) == nullptr; }) && test::waitForFrame(window());
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    // Parks the pointer in the window's corner, so that no control stays hovered while the next
    // step looks at the scene.
    void restPointer() const { QTest::mouseMove(window(), QPoint(2, 2)); }
    // Whatever the field holds is replaced by `text`, typed key by key.
    void retype(QQuickItem *field, const QString &text) const
    {
        // A failing QVERIFY returns from this helper alone; the calling test runs on, though it is
        // already marked as failed.
        QVERIFY(field);
        click(field);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Delete);
        // Each character is sent as the text of a key event, with no key code. toLatin1() yields 0
        // for anything outside Latin-1, so `text` has to stay within that range.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, window(), Qt::Key_unknown, c.toLatin1(), {});
    }
    QString fieldText(const QString &name) const
    {
        QQuickItem *field = find(name);
        // A missing field gives a text no field would hold, so a comparison with an empty text
        // cannot pass just because the field is not there.
        return field ? field->property("text").toString() : QStringLiteral("<no field>");
    }

    // Looked up afresh at each call, since the view comes and goes with the overlay. Null while no
    // overlay is open: message() allows for that, and callers that use the pointer directly must
    // have waited for the view.
    SettingsViewController *settings() const
    {
        QQuickItem *view = find(QStringLiteral("settingsView"));
        return view ? view->findChild<SettingsViewController *>(QStringLiteral("settingsController"))
                    : nullptr;
    }
    QString message() const { return settings() ? settings()->message() : QString(); }
    bool waitForMessage(const QString &text) const
    {
        // The controller has the message before it is drawn; the extra frame lets the items catch
        // up.
        return test::spinUntil([&] { return message() == text; }) && test::waitForFrame(window());
    }
    AuthSessionModel homeSession() const
    {
        return m_scene->screen()->sessionValue().value<AuthSessionModel>();
    }

    // A new home of the account (the one-profile one unless named), signed
    // in with its current password.
    void openHome(QSize size, const char *login = seed::oneProfileLogin, const char *password = nullptr)
    {
        m_scene = std::make_unique<test::HomeScene>();
        // Without a password given, the current one of the one-profile account is used, so another
        // login needs its own. The pointer from qPrintable() is valid only to the end of this
        // statement, which is why it goes straight into the call.
        const auto session = test::signedInSession(login, password ? password : qPrintable(m_password));
        QVERIFY(session);
        QVERIFY(m_scene->load(*session, size));
        QVERIFY(m_scene->waitForCatalog());
        restPointer();
    }
    // The home, then settings opened as a user does, from the account menu.
    void openSettings(const QString &tab = {}, QSize size = QSize(1280, 720))
    {
        openHome(size);
        // A QVERIFY that fails in openHome() leaves only that function. Without this check the
        // steps below would go on with a home that did not load.
        if (QTest::currentTestFailed())
            return;
        // The menu opens on hover, so its entry cannot be found before the pointer rests on the
        // account item.
        hover(find(QStringLiteral("accountProfileMenu")));
        QVERIFY(waitFor(QStringLiteral("menuSettings")));
        QQuickItem *panel = find(QStringLiteral("profileMenuPanel"));
        // The pointer enters the panel near its top left corner before it goes to the entry, as a
        // hand would, instead of jumping straight onto it.
        QTest::mouseMove(window(), test::QmlScene::sceneRect(panel).topLeft().toPoint() + QPoint(30, 10));
        click(find(QStringLiteral("menuSettings")));
        restPointer();
        QVERIFY(waitFor(QStringLiteral("settingsView")));
        QVERIFY(navigator()->currentRoute()->isOverlay());
        // The view exists before its data does. Waiting for the content body keeps the steps that
        // follow from looking for fields during the load.
        QVERIFY(test::spinUntil(
            [&] { return settings() && settings()->body() == SettingsViewController::Body::Content; }));
        if (!tab.isEmpty()) {
            click(find(tab));
            QVERIFY(test::waitForFrame(window()));
        }
    }
    // The selected profile's card has an object name of its own, so both names are searched and
    // the profile's id decides. Null means that no card shows the profile. The card is looked up
    // again for each use, because a change of the list may replace it.
    QQuickItem *cardOf(qint64 profileId) const
    {
        for (const QString &name :
             {QStringLiteral("settingsCurrentProfileCard"), QStringLiteral("settingsProfileCard")}) {
            for (QQuickItem *card : findAll(name)) {
                if (card->property("profile").value<ProfileModel>().id == profileId)
                    return card;
            }
        }
        return nullptr;
    }
    // Searches the controller's data, not the drawn cards, and gives a copy that stays usable
    // after the list changes. The overlay must be open with its content loaded. Of two profiles
    // with the same name the first is returned.
    std::optional<ProfileModel> shownProfileNamed(const QString &name) const
    {
        for (const ProfileModel &profile : settings()->shown()->profiles) {
            if (profile.name == name)
                return profile;
        }
        return std::nullopt;
    }
    // Taps the avatar option at `index` of the editor's row; its address.
    QString chooseAvatar(int index) const
    {
        const QList<QQuickItem *> choices = findAll(QStringLiteral("settingsAvatarChoice"));
        // An index past the end gives an empty text, which callers test, instead of reading
        // outside the list.
        if (index >= choices.size())
            return QString();
        // The tap may rebuild the row.
        const QString address = choices.at(index)->property("address").toString();
        click(choices.at(index));
        return address;
    }

    // The addresses of the avatar options drawn as selected.
    QStringList selectedChoices() const
    {
        // Gathers every selected option, so that two marked at once would show up in a comparison
        // with a list of one.
        QStringList selected;
        for (QQuickItem *choice : findAll(QStringLiteral("settingsAvatarChoice"))) {
            if (choice->property("selected").toBool())
                selected.append(choice->property("address").toString());
        }
        return selected;
    }

    // Every item shown under `item` that a user reads or presses.
    static void collectShown(QQuickItem *item, QList<QQuickItem *> &controls, QList<QQuickItem *> &labels)
    {
        // Ends the whole branch: what lies under a hidden or fully faded item is not seen either,
        // even if the child itself says it is visible.
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        // Types are matched by class name, which needs none of Qt Quick's private headers. The
        // text field is named apart because it derives from the text input and not from
        // QQuickControl; mouse areas stand for presses taken without a control.
        if (item->inherits("QQuickControl") || item->inherits("QQuickTextField")
            || item->inherits("QQuickMouseArea"))
            controls.append(item);
        // An empty text has nothing that could be cut or covered.
        if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
            labels.append(item);
        for (QQuickItem *child : item->childItems())
            collectShown(child, controls, labels);
    }
    // Scrolls every list holding `item` the least that brings it into view.
    static void bringIntoView(QQuickItem *item)
    {
        // Goes from the innermost list outwards. A list inside another may move the item, so its
        // rectangle is mapped anew for each list.
        for (QQuickItem *list = item->parentItem(); list; list = list->parentItem()) {
            if (!list->inherits("QQuickFlickable"))
                continue;
            auto *content = list->property("contentItem").value<QQuickItem *>();
            // Measured against the list's content item, so the numbers do not depend on how far
            // the list is scrolled at the moment.
            const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            for (const bool vertical : {true, false}) {
                const char *position = vertical ? "contentY" : "contentX";
                const qreal size = vertical ? list->height() : list->width();
                const qreal extent = list->property(vertical ? "contentHeight" : "contentWidth").toReal();
                const qreal low = vertical ? rect.top() : rect.left();
                const qreal high = vertical ? rect.bottom() : rect.right();
                qreal at = list->property(position).toReal();
                // The view moves only if the item sticks out. In a list 300 high scrolled to 0, an
                // item from 450 to 500 ends beyond 300, so the position becomes 500 - 300 = 200.
                // An item wholly inside moves nothing.
                if (low < at)
                    at = low;
                else if (high > at + size)
                    at = high - size;
                // The position is kept within what the user could scroll to: content of 400 in a
                // list of 300 allows 100 at most. The inner qMax() keeps the upper bound from
                // falling below 0 when the content is shorter than the list.
                list->setProperty(position, qBound(0.0, at, qMax(0.0, extent - size)));
            }
        }
    }
    // The scene rectangle `item` can be seen in: the window cut by every
    // clipping item above it.
    QRectF seenArea(const QQuickItem *item) const
    {
        // Starts with the whole window, so an item outside every clipping parent is still held to
        // the window's edges. Each clipping ancestor can only make the area smaller.
        QRectF area(QPointF(0, 0), QSizeF(window()->size()));
        for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
            if (above->clip())
                area &= test::QmlScene::sceneRect(above);
        }
        return area;
    }
    // The nearest control holding the item, or null for a text that stands on its own and has no
    // control to run out of.
    static const QQuickItem *controlAround(const QQuickItem *item)
    {
        for (const QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
            if (above->inherits("QQuickControl") || above->inherits("QQuickTextField"))
                return above;
        }
        return nullptr;
    }
    static QString describe(const QQuickItem *item)
    {
        QString name = item->objectName();
        // An unnamed item borrows the name of its nearest named ancestor, with "in " before it, so
        // that a failure message still tells where to look.
        for (const QQuickItem *above = item->parentItem(); name.isEmpty() && above;
             above = above->parentItem())
            name = above->objectName().isEmpty() ? QString() : QStringLiteral("in ") + above->objectName();
        const QString text = item->property("text").toString();
        // The three values go into one arg() call, which fills the places in a single pass. In
        // chained calls a "%1" within the item's own text could be taken for a place to fill.
        return QStringLiteral("%1 %2 \"%3\"")
            .arg(QString::fromLatin1(item->metaObject()->className()), name, text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's clock moves only when a test moves it. It lives as
        // long as the test program: a request that outlives its screen still
        // holds timers of it.
        m_clock = std::make_unique<test::FakeClock>();
        m_standin = std::make_unique<test::Standin>();
        // A failure in initTestCase() makes QTest skip the test functions, so none of them waits
        // for a server that is not there.
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    // QTest calls this after each function and each data row, also after a failure, so a scene
    // left half way through never meets the next one.
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase() { m_standin.reset(); }

    void everyControlIsInReach_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tab");

        // Three sizes with three tabs each give nine rows; the size is part of the row name, so a
        // failure names the window it happened in.
        for (const QSize size : {QSize(800, 450), QSize(820, 600), QSize(1280, 720)}) {
            const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            // With the code box and the message line.
            QTest::newRow(("account, code sent, " + at).constData())
                << size << int(SettingsViewController::Tab::Identity);
            // Five profiles and the editor open.
            QTest::newRow(("profiles, editor, " + at).constData())
                << size << int(SettingsViewController::Tab::Profiles);
            QTest::newRow(("password, " + at).constData())
                << size << int(SettingsViewController::Tab::Password);
        }
    }
    // Every control and text of the tab can be scrolled into view, whole,
    // clear of the version pill, its text neither cut nor elided.
    void everyControlIsInReach()
    {
        QFETCH(QSize, size);
        QFETCH(int, tab);

        // The five-profile account fills the profile tab as far as it goes; the other tabs use the
        // one-profile account.
        const bool profiles = tab == int(SettingsViewController::Tab::Profiles);
        if (profiles)
            openHome(size, seed::fiveProfilesLogin, seed::fiveProfilesPassword);
        else
            openHome(size);
        if (QTest::currentTestFailed())
            return;
        // Overlay and tab are opened through the controllers and not with the mouse, because this
        // test is about the layout; the others click their way.
        m_scene->screen()->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
        QVERIFY(test::spinUntil(
            [&] { return settings() && settings()->body() == SettingsViewController::Body::Content; }));
        settings()->selectTab(SettingsViewController::Tab(tab));
        if (profiles) {
            settings()->profiles()->startEditProfile(settings()->profiles()->profilesValue().at(0));
            QVERIFY(waitFor(QStringLiteral("settingsAvatarChoice")));
            // The selected profile is drawn as a card of another name, so the five are counted
            // over both.
            QCOMPARE(findAll(QStringLiteral("settingsProfileCard")).size()
                         + findAll(QStringLiteral("settingsCurrentProfileCard")).size(),
                     5);
        } else if (tab == int(SettingsViewController::Tab::Identity)) {
            settings()->identity()->sendEmailValidationCode();
            // Waits for the code and the message together: each adds to the page's height, and the
            // tab is to be measured at its fullest.
            QVERIFY(test::spinUntil(
                [&] { return settings()->identity()->codeSent() && settings()->hasMessage(); }));
            QVERIFY(waitFor(QStringLiteral("settingsEmailCodeField")));
        }
        QVERIFY(test::waitForFrame(window()));

        QQuickItem *pill = find(QStringLiteral("settingsVersionPill"));
        QVERIFY(pill);
        QList<QQuickItem *> controls;
        QList<QQuickItem *> labels;
        // The panel: the dimmed window around it only swallows presses.
        collectShown(find(QStringLiteral("overlayPanel")), controls, labels);
        // Guards the loop below: with nothing collected it would pass without checking anything.
        QVERIFY(controls.size() > 6);
        for (QQuickItem *item : controls + labels) {
            if (pill->isAncestorOf(item))
                continue;
            // Has to come before the rectangles are taken, since scrolling moves the item in the
            // scene.
            bringIntoView(item);
            const QRectF rect = test::QmlScene::sceneRect(item);
            const QRectF seen = seenArea(item);
            // Half a pixel is allowed on each side, so that fractional positions from centring or
            // scaling do not count as cut off.
            QVERIFY2(seen.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect),
                     qPrintable(describe(item) + QStringLiteral(" is not wholly in view")));
            // Measured after scrolling, as the pill lies over the content: an item that can only
            // be shown beneath it is not within reach.
            QVERIFY2(!rect.intersects(test::QmlScene::sceneRect(pill)),
                     qPrintable(describe(item) + QStringLiteral(" is under the version pill")));
            if (!item->inherits("QQuickText"))
                continue;
            QVERIFY2(!item->property("truncated").toBool(),
                     qPrintable(describe(item) + QStringLiteral(" is elided")));
            // Checked sideways only, with the same half pixel. A label may be in full view and not
            // elided, and still be wider than the button that holds it.
            if (const QQuickItem *control = controlAround(item)) {
                const QRectF inside = test::QmlScene::sceneRect(control);
                QVERIFY2(rect.left() >= inside.left() - 0.5 && rect.right() <= inside.right() + 0.5,
                         qPrintable(describe(item) + QStringLiteral(" runs out of its control")));
            }
        }
    }

    void navigationFollowsTheWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("column");

        // 1040 - 2 * 28 px of tab area: the column beside the content.
        QTest::newRow("wide") << 1280 << true;
        // 800 - 2 * 28 - 2 * 28 = 688 px, under 760: the row above it.
        QTest::newRow("narrow") << 800 << false;
    }
    void navigationFollowsTheWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, column);

        openSettings({}, QSize(windowWidth, 720));
        // The first and the last tab are enough to tell the two layouts apart: stacked tabs share
        // their x, tabs in a row share their y.
        const QRectF first = test::QmlScene::sceneRect(find(QStringLiteral("settingsTabIdentity")));
        const QRectF last = test::QmlScene::sceneRect(find(QStringLiteral("settingsTabPassword")));
        if (column) {
            QCOMPARE(first.x(), last.x());
            QCOMPARE(first.width(), 240.0);
            QVERIFY(last.y() > first.y());
        } else {
            QCOMPARE(first.y(), last.y());
            QVERIFY(last.x() > first.right());
        }
        // The hint belongs to the column layout; in the narrow window it must be absent
        // altogether.
        QCOMPARE(find(QStringLiteral("settingsHintText")) != nullptr, column);

        click(find(QStringLiteral("settingsTabPassword")));
        QCOMPARE(settings()->currentTab(), SettingsViewController::Tab::Password);
        QVERIFY(waitFor(QStringLiteral("settingsCurrentPasswordField")));
        // Only the chosen tab's fields exist in the window, so the account tab's field can no
        // longer be found.
        QVERIFY(!find(QStringLiteral("settingsOwnerNameField")));
    }

    void renamedProfileReachesTheHome()
    {
        openSettings(QStringLiteral("settingsTabProfiles"));
        QQuickItem *card = find(QStringLiteral("settingsCurrentProfileCard"));
        QVERIFY(card);
        QCOMPARE(findAll(QStringLiteral("profileCurrentMark")).size(), 1);
        // The button is searched under this card, because a search through the window could hit
        // the one on another card.
        click(childNamed(card, QStringLiteral("profileEditButton")));
        QVERIFY(waitFor(QStringLiteral("settingsProfileEditor")));
        // The name field takes the focus as the editor opens.
        QVERIFY(test::spinUntil(
            [&] { return find(QStringLiteral("settingsProfileNameField"))->hasActiveFocus(); }));
        QCOMPARE(find(QStringLiteral("settingsSaveProfileButton"))->property("text").toString(),
                 QStringLiteral("Salvar"));

        retype(find(QStringLiteral("settingsProfileNameField")), QStringLiteral("Sala de estar"));
        // Checks that the typed text has reached the controller, which is what Return saves in the
        // next step.
        QCOMPARE(settings()->profiles()->profileName(), QStringLiteral("Sala de estar"));
        QTest::keyClick(window(), Qt::Key_Return);
        QVERIFY(waitForMessage(QStringLiteral("Perfil atualizado com sucesso.")));
        QVERIFY(waitUntilGone(QStringLiteral("settingsProfileEditor")));
        QCOMPARE(
            childNamed(find(QStringLiteral("settingsCurrentProfileCard")), QStringLiteral("profileCardName"))
                ->property("text")
                .toString(),
            QStringLiteral("Sala de estar"));
        // The home under the overlay follows at once.
        QVERIFY(test::spinUntil(
            [&] { return m_scene->screen()->profileMenuLabel() == QLatin1String("Sala de estar"); }));
        // The label is compared in the drawn item as well as in the controller, so a binding that
        // no longer follows would be noticed.
        QCOMPARE(find(QStringLiteral("profileMenuLabel"))->property("text").toString(),
                 QStringLiteral("Sala de estar"));

        // Escape from the overlay (the keys on the page again) closes it
        // with the renamed session.
        QTest::keyClick(window(), Qt::Key_Escape);
        // A depth of 1 means the home alone; the open overlay makes it 2.
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        // The selected profile is a field of its own in the session, beside the list, so the new
        // name has to arrive there too.
        QCOMPARE(homeSession().selectedProfile->name, QStringLiteral("Sala de estar"));
    }

    void ownerNameIsSaved()
    {
        openSettings();
        const QString login = QString::fromLatin1(seed::oneProfileLogin);
        QCOMPARE(fieldText(QStringLiteral("settingsLoginField")), login);
        retype(find(QStringLiteral("settingsOwnerNameField")), QStringLiteral("Maria Souza"));
        QCOMPARE(settings()->identity()->ownerName(), QStringLiteral("Maria Souza"));
        click(find(QStringLiteral("settingsSaveIdentityButton")));
        QVERIFY(waitForMessage(QStringLiteral("Dados da conta atualizados.")));
        QVERIFY(waitFor(QStringLiteral("settingsMessage")));

        // "Atualizar" reads the account again: the field shows what the
        // server keeps, also after a local edit.
        retype(find(QStringLiteral("settingsOwnerNameField")), QStringLiteral("rascunho"));
        click(find(QStringLiteral("settingsRefreshButton")));
        // The field holds the draft until the answer arrives, so the wait ends only when the
        // server's name has replaced it.
        QVERIFY(test::spinUntil([&] {
            return fieldText(QStringLiteral("settingsOwnerNameField")) == QLatin1String("Maria Souza");
        }));
        // The refresh also takes away the message of the earlier save.
        QVERIFY(!find(QStringLiteral("settingsMessage")));

        // Escape closes the overlay while a field has the focus.
        click(find(QStringLiteral("settingsLoginField")));
        // The focus is confirmed first: with the field not focused, the key would go to the page
        // and the case would not be tested.
        QVERIFY(find(QStringLiteral("settingsLoginField"))->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
    }

    void emailCodeExpiresThenValidates()
    {
        openSettings();
        QVERIFY(find(QStringLiteral("settingsEmailPendingMark")));
        QCOMPARE(find(QStringLiteral("settingsSendCodeButton"))->property("text").toString(),
                 QStringLiteral("Validar email"));
        click(find(QStringLiteral("settingsSendCodeButton")));
        QVERIFY(waitFor(QStringLiteral("settingsEmailCodeField")));
        QCOMPARE(find(QStringLiteral("settingsSendCodeButton"))->property("text").toString(),
                 QStringLiteral("Reenviar codigo"));
        QCOMPARE(find(QStringLiteral("settingsCodeExpiry"))->property("text").toString(),
                 QStringLiteral("Expira em 15:00"));
        // 900 - 55 = 845 seconds, which is 14 minutes and 5 seconds.
        m_clock->advance(55'000);
        QCOMPARE(find(QStringLiteral("settingsCodeExpiry"))->property("text").toString(),
                 QStringLiteral("Expira em 14:05"));

        // Typed letters never reach the field; a seventh digit neither.
        retype(find(QStringLiteral("settingsEmailCodeField")), QStringLiteral("12a34b5678"));
        QCOMPARE(fieldText(QStringLiteral("settingsEmailCodeField")), QStringLiteral("123456"));

        // Expired: the field and "Validar" are off, the hint shows.
        m_clock->advance(845'000);
        QVERIFY(waitFor(QStringLiteral("settingsCodeExpiredHint")));
        QCOMPARE(find(QStringLiteral("settingsCodeExpiry"))->property("text").toString(),
                 QStringLiteral("Codigo expirado"));
        QVERIFY(!find(QStringLiteral("settingsEmailCodeField"))->isEnabled());
        QVERIFY(!find(QStringLiteral("settingsConfirmCodeButton"))->isEnabled());

        // A new code: the countdown starts over and the stand-in's code
        // validates the e-mail.
        click(find(QStringLiteral("settingsSendCodeButton")));
        // The counter stood at 0, so 900 can come only from the new answer. It stays there while
        // we wait, because the fake clock does not move by itself.
        QVERIFY(test::spinUntil([&] {
            return settings()->identity()->secondsLeft() == 900 && !settings()->identity()->sendingCode();
        }));
        QVERIFY(waitUntilGone(QStringLiteral("settingsCodeExpiredHint")));
        // Asked for after the second send has been answered, so that it is the code of that send
        // and not the expired one.
        const QString code = m_standin->emailCode(QString::fromLatin1(seed::oneProfileLogin));
        QCOMPARE(code.size(), 6);
        retype(find(QStringLiteral("settingsEmailCodeField")), code);
        click(find(QStringLiteral("settingsConfirmCodeButton")));
        QVERIFY(waitForMessage(QStringLiteral("Email validado com sucesso.")));
        QVERIFY(waitFor(QStringLiteral("settingsEmailVerifiedMark")));
        // With the address verified there is nothing left to send or confirm, so those controls
        // leave the page and are not merely disabled.
        QVERIFY(!find(QStringLiteral("settingsEmailPendingMark")));
        QVERIFY(!find(QStringLiteral("settingsSendCodeButton")));
        QVERIFY(!find(QStringLiteral("settingsEmailCodeField")));
    }

    void passwordChangeSignsInWithTheNewOne()
    {
        openSettings(QStringLiteral("settingsTabPassword"));
        const QString next = QStringLiteral("novaSenha2026");
        // Typed from m_password, so it matches whatever the server holds at this point.
        retype(find(QStringLiteral("settingsCurrentPasswordField")), m_password);
        retype(find(QStringLiteral("settingsNewPasswordField")), next);
        retype(find(QStringLiteral("settingsConfirmPasswordField")), next);
        // Hidden text.
        QCOMPARE(find(QStringLiteral("settingsNewPasswordField"))->property("echoMode").toInt(), 2);
        click(find(QStringLiteral("settingsChangePasswordButton")));
        QVERIFY(waitForMessage(QStringLiteral("Senha alterada com sucesso.")));
        // The fields follow the controller, which empties them.
        for (const QString &name :
             {QStringLiteral("settingsCurrentPasswordField"), QStringLiteral("settingsNewPasswordField"),
              QStringLiteral("settingsConfirmPasswordField")})
            QCOMPARE(fieldText(name), QString());

        // Signing in both ways tells a real change from a mere success message: the new password
        // must work and the old one must not.
        QVERIFY(test::signedInSession(seed::oneProfileLogin, qPrintable(next)));
        QVERIFY(!m_standin->login(QString::fromLatin1(seed::oneProfileLogin), m_password).isSuccess());
        m_password = next;
    }

    void profileIsCreatedEditedAndDeleted()
    {
        openSettings(QStringLiteral("settingsTabProfiles"));
        // Relies on the account having a single profile here, which holds because the earlier
        // functions rename but do not add any.
        QCOMPARE(find(QStringLiteral("settingsProfileCount"))->property("text").toString(),
                 QStringLiteral("1/5 perfis criados"));
        click(find(QStringLiteral("settingsAddProfileButton")));
        QVERIFY(waitFor(QStringLiteral("settingsProfileEditor")));
        QCOMPARE(find(QStringLiteral("settingsSaveProfileButton"))->property("text").toString(),
                 QStringLiteral("Criar"));
        // The avatar first: the row follows the typed name at the next
        // change, which would draw a new row under a chosen avatar.
        const QString created = chooseAvatar(2);
        QVERIFY(!created.isEmpty());
        // The choice is checked in the controller, in the row, where it must be the only one
        // marked, and in the preview.
        QCOMPARE(settings()->profiles()->selectedAvatarText(), created);
        QCOMPARE(selectedChoices(), QStringList{created});
        QCOMPARE(find(QStringLiteral("settingsAvatarPreview"))->property("address").toString(), created);
        retype(find(QStringLiteral("settingsProfileNameField")), QStringLiteral("Cozinha"));
        click(find(QStringLiteral("settingsSaveProfileButton")));
        QVERIFY(waitForMessage(QStringLiteral("Perfil criado com sucesso.")));
        auto profile = shownProfileNamed(QStringLiteral("Cozinha"));
        QVERIFY(profile);
        // Compared with the address of the tapped option, so the avatar is known to have come back
        // from the saved profile.
        QCOMPARE(profile->avatarUrl.value_or(QString()), created);
        QVERIFY(cardOf(profile->id));
        QCOMPARE(find(QStringLiteral("settingsProfileCount"))->property("text").toString(),
                 QStringLiteral("2/5 perfis criados"));

        click(childNamed(cardOf(profile->id), QStringLiteral("profileEditButton")));
        QVERIFY(waitFor(QStringLiteral("settingsProfileEditor")));
        QCOMPARE(fieldText(QStringLiteral("settingsProfileNameField")), QStringLiteral("Cozinha"));
        const QString edited = chooseAvatar(5);
        // Another option than before, or the edit would change nothing and its result could not be
        // told from the old state.
        QVERIFY(!edited.isEmpty() && edited != created);
        QCOMPARE(selectedChoices(), QStringList{edited});
        click(find(QStringLiteral("settingsSaveProfileButton")));
        QVERIFY(waitForMessage(QStringLiteral("Perfil atualizado com sucesso.")));
        // Read again after the save, because `profile` is a copy and still has the old avatar.
        profile = shownProfileNamed(QStringLiteral("Cozinha"));
        QVERIFY(profile);
        QCOMPARE(profile->avatarUrl.value_or(QString()), edited);

        // Escape and a press beside the dialog ask nothing of the server.
        for (const bool byKey : {true, false}) {
            click(childNamed(cardOf(profile->id), QStringLiteral("profileDeleteButton")));
            QVERIFY(waitFor(QStringLiteral("settingsDeleteDialog")));
            QCOMPARE(find(QStringLiteral("settingsDeleteQuestion"))->property("text").toString(),
                     QStringLiteral("Deseja excluir o perfil Cozinha?"));
            if (byKey)
                QTest::keyClick(window(), Qt::Key_Escape);
            else
                QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(6, 6));
            QVERIFY(waitUntilGone(QStringLiteral("settingsDeleteDialog")));
            // Depth 2 means that the overlay is still open: Escape and the press beside closed the
            // dialog alone.
            QVERIFY(navigator()->depth() == 2);
            QVERIFY(cardOf(profile->id));
        }
        click(childNamed(cardOf(profile->id), QStringLiteral("profileDeleteButton")));
        QVERIFY(waitFor(QStringLiteral("settingsDeleteDialog")));
        click(find(QStringLiteral("settingsDeleteConfirmButton")));
        QVERIFY(waitForMessage(QStringLiteral("Perfil excluido com sucesso.")));
        QVERIFY(waitUntilGone(QStringLiteral("settingsDeleteDialog")));
        // The local copy still gives the id after the profile is gone from the list.
        QVERIFY(!cardOf(profile->id));
        // Leaves the account with one profile again, as it was at the start of this function.
        QCOMPARE(settings()->shown()->profiles.size(), 1);
    }

    void switchingProfileLeavesOneFreshHome()
    {
        openSettings(QStringLiteral("settingsTabProfiles"));
        click(find(QStringLiteral("settingsAddProfileButton")));
        QVERIFY(waitFor(QStringLiteral("settingsProfileEditor")));
        retype(find(QStringLiteral("settingsProfileNameField")), QStringLiteral("Quarto"));
        QTest::keyClick(window(), Qt::Key_Return);
        QVERIFY(waitForMessage(QStringLiteral("Perfil criado com sucesso.")));
        const auto other = shownProfileNamed(QStringLiteral("Quarto"));
        QVERIFY(other);
        // Kept for comparison only. The switch may destroy this item, so the pointer must not be
        // used to reach it.
        QQuickItem *oldHome = m_scene->homeView();

        // A press on the card itself switches the profile; editing and deleting have buttons of
        // their own on it.
        click(cardOf(other->id));
        // All conditions are needed at once: during the switch the overlay may be gone with the
        // old home still there, or the home may be missing for a moment.
        QVERIFY(test::spinUntil([&] {
            return navigator()->depth() == 1 && m_scene->homeView() && m_scene->homeView() != oldHome
                && m_scene->screen();
        }));
        QVERIFY(m_scene->waitForCatalog());
        // Asked again once the catalog is loaded, so that nothing has been put on top of the new
        // home in the meantime.
        QCOMPARE(navigator()->depth(), 1);
        // selectedProfile is optional, so it is checked before the next line reads through it.
        QVERIFY(homeSession().selectedProfile);
        QCOMPARE(homeSession().selectedProfile->id, other->id);
        QVERIFY(test::spinUntil(
            [&] { return m_scene->screen()->profileMenuLabel() == QLatin1String("Quarto"); }));
    }
};

// The full main, unlike the guiless one of the service and controller tests, because this one
// opens windows and sends them input.
QTEST_MAIN(TestSettingsJourney)
#include "tst_settings_journey.moc"
