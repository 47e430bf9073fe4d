// Which avatar addresses reach an image element: only web addresses, so an
// address from the backend never makes the program open a local file, one of
// its own resources or a script.

#include "core/AppConfig.h"
#include "model/AuthSessionModel.h"
#include "model/ImageUrl.h"
#include "model/ProfileModel.h"
#include "support/LoopbackPort.h"
#include "support/QmlScene.h"

#include <QMetaProperty>
#include <QTest>

#include <optional>

using namespace telvora;

namespace {

// Only the id, the name and the avatar vary between cases; the account is fixed at 7. A nullopt
// avatar means the profile has no address, which the model keeps apart from an address that is an
// empty string.
ProfileModel profile(qint64 id, const QString &name, std::optional<QString> avatar)
{
    ProfileModel p;
    p.id = id;
    p.accountId = 7;
    p.name = name;
    p.avatarUrl = std::move(avatar);
    return p;
}

// What QML reads from the profile.
QUrl displayAvatarUrlOf(const ProfileModel &p)
{
    // The property is looked up by its name at run time, as QML does. If displayAvatarUrl were
    // renamed or no longer declared as a property, the lookup would yield an invalid property and
    // an empty URL, so the https row of profileAvatar would fail here even though the C++ getter
    // still worked.
    const QMetaObject &meta = ProfileModel::staticMetaObject;
    const QMetaProperty property = meta.property(meta.indexOfProperty("displayAvatarUrl"));
    return property.readOnGadget(&p).toUrl();
}

} // namespace

// Checks the same rule at three depths: the free function on raw text, the profile's getter and
// property, and the image elements of the real profile page.
class AvatarRuleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayImageUrl_data();
    void displayImageUrl();
    void profileAvatar_data();
    void profileAvatar();
    void profileCardsLoadOnlyWebAvatars();
};

// An empty expected URL means the address is refused. Accepted rows need both an http or https
// scheme and a host; the refused ones lack at least one of these.
void AvatarRuleTest::displayImageUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("expected");

    const QUrl none;
    QTest::newRow("http") << "http://127.0.0.1:18480/avatars/a.png"
                          << QUrl("http://127.0.0.1:18480/avatars/a.png");
    QTest::newRow("https") << "https://cdn.example.com/p/1.jpg?v=2"
                           << QUrl("https://cdn.example.com/p/1.jpg?v=2");
    // QUrl lowers the case of scheme and host but leaves the path alone, so /P/1.JPG must come out
    // unchanged while CDN.EXAMPLE.COM becomes cdn.example.com.
    QTest::newRow("HTTPS upper-case")
        << "HTTPS://CDN.EXAMPLE.COM/P/1.JPG" << QUrl("https://cdn.example.com/P/1.JPG");
    QTest::newRow("Http mixed case") << "Http://cdn.example.com/a.png"
                                     << QUrl("http://cdn.example.com/a.png");
    // Blanks, tabs and line ends around an address are dropped before it is judged, so they do not
    // cost a profile its picture.
    QTest::newRow("surrounding blanks") << " \thttps://cdn.example.com/a.png\n"
                                        << QUrl("https://cdn.example.com/a.png");
    QTest::newRow("file") << "file:///etc/passwd" << none;
    // A host alone is not enough: this address names one, but its scheme is file.
    QTest::newRow("file with a host") << "file://server/share/a.png" << none;
    QTest::newRow("qrc") << "qrc:/assets/app_icon.png" << none;
    QTest::newRow("resource path") << ":/assets/app_icon.png" << none;
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << none;
    QTest::newRow("javascript") << "javascript:alert(1)" << none;
    QTest::newRow("JAVASCRIPT upper-case") << "JAVASCRIPT:alert(1)" << none;
    QTest::newRow("ftp") << "ftp://example.com/a.png" << none;
    QTest::newRow("relative path") << "/avatars/a.png" << none;
    QTest::newRow("relative name") << "avatar.png" << none;
    // This one has a host and no scheme. An image element would resolve it against the address of
    // its own QML document, so it may not pass.
    QTest::newRow("scheme-relative") << "//cdn.example.com/a.png" << none;
    // The scheme alone is not enough either: three slashes leave the host empty, and in the next
    // row a.png is parsed as a path.
    QTest::newRow("http without a host") << "http:///a.png" << none;
    QTest::newRow("http without slashes") << "http:a.png" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("whitespace") << "  \t\n " << none;
}

void AvatarRuleTest::displayImageUrl()
{
    QFETCH(QString, address);
    QFETCH(QUrl, expected);
    // The namespace must be spelled out, because inside this class the plain name finds the test
    // slot and not the function under test.
    QCOMPARE(telvora::displayImageUrl(address), expected);
}

void AvatarRuleTest::profileAvatar_data()
{
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<QUrl>("expected");

    // The values are wrapped in std::optional<QString> because a row's data must have exactly the
    // type its column was declared with.
    QTest::newRow("none") << std::optional<QString>() << QUrl();
    QTest::newRow("empty") << std::optional<QString>(QString()) << QUrl();
    QTest::newRow("server path") << std::optional<QString>(QStringLiteral("/avatars/a.png")) << QUrl();
    QTest::newRow("file") << std::optional<QString>(QStringLiteral("file:///home/a.png")) << QUrl();
    QTest::newRow("https") << std::optional<QString>(QStringLiteral("https://cdn.example.com/a.png"))
                           << QUrl(QStringLiteral("https://cdn.example.com/a.png"));
}

void AvatarRuleTest::profileAvatar()
{
    QFETCH(std::optional<QString>, avatar);
    QFETCH(QUrl, expected);
    const ProfileModel p = profile(1, QStringLiteral("Ana"), avatar);
    QCOMPARE(p.displayAvatarUrl(), expected);
    // The second reading goes through the meta-object, so the getter and what QML sees cannot
    // drift apart.
    QCOMPARE(displayAvatarUrlOf(p), expected);
    // The address the profile carries is kept as it came.
    QCOMPARE(p.avatarUrl, avatar);
}

// Shows four profiles on the real page: one with a web address, two with refused addresses and one
// without an address. The web address points at a loopback port where the load fails, so the
// outcome does not depend on a network.
void AvatarRuleTest::profileCardsLoadOnlyWebAvatars()
{
    // Nothing of the backdrop leaves loopback.
    const AppConfig saved = AppConfig::current();
    AppConfig config = saved;
    config.demoImageBaseUrl = QStringLiteral("http://127.0.0.1:%1/t/p").arg(test::closedLoopbackPort());
    AppConfig::setCurrent(config);
    // A failing QVERIFY or QCOMPARE returns from the function at once, so the old configuration is
    // put back by a guard and not by a last statement. The scene is declared later and is
    // therefore destroyed first, while the loopback configuration still holds.
    const auto restore = qScopeGuard([&saved] { AppConfig::setCurrent(saved); });

    const QString web = QStringLiteral("http://127.0.0.1:%1/avatars/ana.png").arg(test::closedLoopbackPort());
    AuthSessionModel session;
    session.account.login = QStringLiteral("familia");
    session.profiles = {
        profile(1, QStringLiteral("Ana"), web),
        profile(2, QStringLiteral("Beto"), QStringLiteral("qrc:/assets/app_icon.png")),
        profile(3, QStringLiteral("Caio"), QStringLiteral("file:///etc/hostname")),
        profile(4, QStringLiteral("Dora"), std::nullopt),
    };

    test::QmlScene scene;
    QVERIFY(scene.load(QStringLiteral("ProfileSelectionView {}"), QSize(1280, 720),
                       {{QStringLiteral("session"), QVariant::fromValue(session)}}));
    // The search is limited to one card, since the object name profileAvatar is the same in each
    // of them. A missing card gives nullptr, which the loop below reports by id before the
    // pointers are used.
    const auto avatarOf = [&scene](int id) {
        QQuickItem *card = scene.find(QStringLiteral("profileCard_%1").arg(id));
        return card ? scene.find(u"profileAvatar", card) : nullptr;
    };
    const auto iconOf = [&scene](int id) {
        QQuickItem *card = scene.find(QStringLiteral("profileCard_%1").arg(id));
        return card ? scene.find(u"profilePersonIcon", card) : nullptr;
    };
    for (int id = 1; id <= 4; ++id)
        QVERIFY2(avatarOf(id) && iconOf(id), qPrintable(QString::number(id)));

    QCOMPARE(avatarOf(1)->property("source").toUrl(), QUrl(web));
    // The program's own resource would load at once if it were let through.
    for (int id : {2, 3}) {
        QCOMPARE(avatarOf(id)->property("source").toUrl(), QUrl());
        // A null status besides the empty source shows that the element has no load under way.
        QCOMPARE(avatarOf(id)->property("status").toInt(), 0); // Image.Null
        QVERIFY(!avatarOf(id)->isVisible());
        // An address that is not shown still counts as an avatar: the box
        // stays plain, as for a picture that fails to load.
        QVERIFY(!iconOf(id)->isVisible());
    }
    // Dora has no address at all, unlike Beto and Caio, whose addresses were refused, so here the
    // person icon is shown.
    QCOMPARE(avatarOf(4)->property("source").toUrl(), QUrl());
    QVERIFY(iconOf(4)->isVisible());
    // The web address that cannot be reached leaves the plain box too.
    QTRY_COMPARE_WITH_TIMEOUT(avatarOf(1)->property("status").toInt(), 3, 10000); // Image.Error
    // Checked only after the error status has arrived, because the load ends asynchronously.
    QVERIFY(!avatarOf(1)->isVisible());
}

// The page needs a window, hence a main with a GUI application. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AvatarRuleTest)
#include "tst_avatar_rule.moc"
