/*
 * Loads the demo views from QML into a real window and checks what they show: sizes, texts, the
 * cross-fade, blurred panels and the pixels themselves. init() starts a local image server and
 * points the configuration at it, which must happen before a scene is loaded. Two kinds of time
 * are in play: rotation and fades move when a test advances the fake clock, while pictures load
 * and frames are drawn in real time and are waited for. Pixel checks therefore wait for a settled
 * window first, then compare summed colour differences against a limit.
 */
#include "DemoImageServer.h"

#include "app/AppTheme.h"
#include "core/AppConfig.h"
#include "demo/DemoBackdropController.h"
#include "support/FakeClock.h"
#include "support/LoopbackPort.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"
#include "widget/MaterialIcons.h"

#include <QFont>
#include <QTest>

#include <memory>

using namespace telvora;

namespace {

// One view on the page colour in a window of the given size.
class Scene : public test::QmlScene
{
public:
    // The body goes inside a coloured Rectangle, which becomes the scene's root;
    // backdropTakesNoInput relies on this to declare a property there and to reach it as parent.
    bool load(const QString &body, QSize size)
    {
        return QmlScene::load(QStringLiteral("Rectangle { color: AppTheme.pageBackground\n%1\n}").arg(body),
                              size);
    }
    // Object names such as title occur in the hero texts, the poster cards and the status card
    // alike, so pass under to search within one of them.
    QQuickItem *find(const char *name, QQuickItem *under = nullptr) const
    {
        return QmlScene::find(QString::fromLatin1(name), under);
    }
    QList<QQuickItem *> findAll(const char *name, QQuickItem *under = nullptr) const
    {
        return QmlScene::findAll(QString::fromLatin1(name), under);
    }
    // The window's pixel at `at` once its pictures are in and it is still.
    QColor settledPixel(QPoint at) const
    {
        // A scene that does not settle gives an invalid colour. Several tests call this just to
        // wait, checking isValid() before they grab the window themselves.
        if (!test::waitUntilSettled(window(), root()))
            return {};
        return window()->grabWindow().pixelColor(at);
    }
};

// Sum of the differences per channel, from 0 to 3 * 255 = 765, without alpha. (10, 20, 30) and
// (13, 18, 30) are 3 + 2 + 0 = 5 apart.
int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The window's pixels around the centre of `item`, for comparisons that a
// single pixel of a gradient could pass by chance.
QList<QColor> pixelsAround(const QImage &image, const QRectF &item)
{
    QList<QColor> pixels;
    // The points come from the centre alone, up to 60 px across and 40 px down, whatever the
    // item's size. For a small item such as the 44 px badge the outer four lie beside it.
    const QPoint c = item.center().toPoint();
    for (const QPoint d : {QPoint(0, 0), QPoint(-60, -40), QPoint(60, -40), QPoint(-60, 40), QPoint(60, 40)})
        pixels << image.pixelColor(c + d);
    return pixels;
}

// Adds up the point by point distances, so a limit applies to the total: 30 over five points is 6
// a point on average. Extra entries of the longer list are not counted.
int distance(const QList<QColor> &a, const QList<QColor> &b)
{
    int sum = 0;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        sum += distance(a[i], b[i]);
    return sum;
}

// The hero texts currently in front (the cross-fade keeps two).
QString frontHeroTitle(const Scene &s)
{
    // The texts with the higher z are in front; on a tie the first found stays. If neither is
    // found the result is an empty string, which fails the comparison with a title.
    QQuickItem *front = nullptr;
    for (const char *name : {"heroTextA", "heroTextB"}) {
        QQuickItem *texts = s.find(name);
        if (texts && (!front || texts->z() > front->z()))
            front = texts;
    }
    QQuickItem *title = front ? s.find("title", front) : nullptr;
    return title ? title->property("text").toString() : QString();
}

const char *const kLongMessage =
    "Confirmando sua sessao com o servidor antes de continuar. Isto pode levar alguns segundos "
    "quando a conexao esta lenta, e a tela segue assim ate o servidor responder ou o tempo "
    "limite de validacao terminar, quando aparece o erro com as opcoes para tentar de novo.";

} // namespace

class TestDemoViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void statusCard_data();
    void statusCard();
    void longStatusMessageIsCutAfterThreeLines();
    void backdropShowsAndRotatesTheFeaturedItems();
    void hiddenBackdropDoesNotRotate();
    void unreachableImagesShowThePlaceholder();
    void backdropTakesNoInput();
    void glassPanelOnTheBackdrop();
    void frostedPanelFollowsTheCrossFade();
    void stillPageDrawsItsSpinnerAboveOneLayer_data();
    void stillPageDrawsItsSpinnerAboveOneLayer();

private:
    AppConfig m_saved;
    // Lives from init() to cleanup(), so it can answer for as long as a test's scene exists.
    std::unique_ptr<DemoImageServer> m_images;
};

void TestDemoViews::init()
{
    m_saved = AppConfig::current();
    m_images = std::make_unique<DemoImageServer>();
    QVERIFY(m_images->listen());
    AppConfig config = m_saved;
    config.demoImageBaseUrl = m_images->baseUrl();
    AppConfig::setCurrent(config);
}

void TestDemoViews::cleanup()
{
    AppConfig::setCurrent(m_saved);
    m_images.reset();
}

// An empty badgeIcon stands for the spinner, which the loading tone shows in place of an icon.
void TestDemoViews::statusCard_data()
{
    QTest::addColumn<QString>("tone");
    QTest::addColumn<bool>("withActions");
    QTest::addColumn<QColor>("toneColor");
    QTest::addColumn<QString>("badgeIcon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const AppTheme theme;
    QTest::newRow("loading") << "Loading" << false << theme.statusLoading << QString() << "Validando sessao"
                             << "Confirmando sua sessao com o servidor antes de continuar.";
    QTest::newRow("success") << "Success" << false << theme.statusSuccess << "check_circle"
                             << "Tudo pronto"
                             << "Seu catalogo esta pronto para abrir.";
    QTest::newRow("error") << "Error" << true << theme.statusError << "warning"
                           << "Sessao nao validada"
                           << "O servidor demorou a validar sua sessao. Tente novamente.";
}

void TestDemoViews::statusCard()
{
    QFETCH(QString, tone);
    QFETCH(bool, withActions);
    QFETCH(QColor, toneColor);
    QFETCH(QString, badgeIcon);
    QFETCH(QString, title);
    QFETCH(QString, message);

    test::FakeClock clock;
    const QString actions = withActions
        ? QStringLiteral("actions: [ AppButton { text: 'Tentar novamente' }, Item { height: 8 }, "
                         "AppTextButton { text: 'Sair' } ]")
        : QString();
    Scene s;
    // All four texts go into one arg() call, so a % in an inserted text is not taken for a
    // placeholder.
    QVERIFY(s.load(QStringLiteral("DemoShell { anchors.fill: parent\n"
                                  "  PreHomeStatusCard { objectName: 'card'; anchors.centerIn: parent; "
                                  "tone: PreHomeStatusTone.%1; title: '%2'; message: '%3'; %4 } }")
                       .arg(tone, title, message, actions),
                   QSize(1280, 720)));
    QQuickItem *card = s.find("card");
    QQuickItem *box = s.find("box");
    QVERIFY(card && box);
    QCOMPARE(box->width(), 420.0);
    // The two buttons and what lies between make the box 88 px taller. With the padding below, the
    // card is 118 + 48 = 166 px high without actions and 206 + 48 = 254 with them.
    QCOMPARE(box->height(), withActions ? 206.0 : 118.0);
    // The glass panel's padding: 28 across, 24 down.
    QCOMPARE(card->width(), box->width() + 2 * 28.0);
    QCOMPARE(card->height(), box->height() + 2 * 24.0);
    QCOMPARE(card->property("radius").toReal(), 22.0);

    QQuickItem *badge = s.find("badge");
    QCOMPARE(QSizeF(badge->width(), badge->height()), QSizeF(44, 44));
    const QColor fill = badge->property("color").value<QColor>();
    // rgb() leaves out the transparency, which is checked on its own with a tolerance, as a colour
    // stores it in steps.
    QCOMPARE(fill.rgb(), toneColor.rgb());
    QVERIFY(qAbs(fill.alphaF() - 0.16) < 0.01);
    QQuickItem *spinner = s.find("badgeSpinner");
    QQuickItem *icon = s.find("badgeIcon");
    if (badgeIcon.isEmpty()) {
        QVERIFY(spinner->isVisible());
        QCOMPARE(spinner->width(), 22.0);
        QCOMPARE(spinner->property("strokeWidth").toReal(), 3.0);
        QCOMPARE(spinner->property("color").value<QColor>(), toneColor);
        QVERIFY(!icon->isVisible());
    } else {
        QVERIFY(!spinner->isVisible());
        QCOMPARE(icon->property("text").toString(), MaterialIcons::glyphFor(badgeIcon));
        QCOMPARE(icon->property("size").toReal(), 26.0);
        QCOMPARE(icon->property("color").value<QColor>(), toneColor);
    }

    QQuickItem *titleItem = s.find("title", card);
    QCOMPARE(titleItem->property("text").toString(), title);
    QCOMPARE(titleItem->property("font").value<QFont>().pixelSize(), 20);
    QCOMPARE(titleItem->property("font").value<QFont>().weight(), QFont::Black);
    QCOMPARE(Scene::sceneRect(titleItem).left() - Scene::sceneRect(badge).right(), 16.0);
    QQuickItem *messageItem = s.find("message", card);
    QCOMPARE(messageItem->property("text").toString(), message);
    QCOMPARE(messageItem->property("color").value<QColor>(), AppTheme().textSecondary);
    QCOMPARE(Scene::sceneRect(messageItem).top() - Scene::sceneRect(badge).bottom(), 14.0);

    if (withActions) {
        QQuickItem *actionsColumn = s.find("actions");
        QCOMPARE(Scene::sceneRect(actionsColumn).bottom(), Scene::sceneRect(box).bottom());
        const auto buttons = actionsColumn->childItems();
        QCOMPARE(buttons.size(), 3);
        for (QQuickItem *b : buttons)
            QCOMPARE(b->width(), box->width()); // actions take the full width
        // The 8 px Item, child 1, is the whole distance between the buttons: the column adds no
        // spacing of its own.
        QCOMPARE(Scene::sceneRect(buttons[2]).top() - Scene::sceneRect(buttons[0]).bottom(), 8.0);
    }
}

void TestDemoViews::longStatusMessageIsCutAfterThreeLines()
{
    test::FakeClock clock;
    Scene s;
    QVERIFY(s.load(
        QStringLiteral("DemoShell { anchors.fill: parent\n"
                       "  PreHomeStatusCard { objectName: 'card'; anchors.centerIn: parent; "
                       "tone: PreHomeStatusTone.Loading; title: 'Validando sessao com um titulo longo demais "
                       "para uma linha'; message: '%1' } }")
            .arg(QLatin1String(kLongMessage)),
        QSize(1280, 720)));
    QQuickItem *card = s.find("card");
    QQuickItem *message = s.find("message", card);
    // lineCount alone would also fit a text of exactly three lines; truncated shows that some of
    // it was cut.
    QCOMPARE(message->property("lineCount").toInt(), 3);
    QVERIFY(message->property("truncated").toBool());
    QVERIFY(s.find("title", card)->property("truncated").toBool());
    // The same height as with the short texts of statusCard, so the card does not grow with its
    // message.
    QCOMPARE(s.find("box")->height(), 118.0);
}

void TestDemoViews::backdropShowsAndRotatesTheFeaturedItems()
{
    test::FakeClock clock;
    Scene s;
    QVERIFY(
        s.load(QStringLiteral("DemoShell { objectName: 'shell'; anchors.fill: parent }"), QSize(1280, 720)));
    QCOMPARE(frontHeroTitle(s), QStringLiteral("The Boys"));

    // The poster strip: all 14 cards at the width rule's 138 px for 1280.
    auto *rows = s.find("rows");
    QVERIFY(rows);
    QCOMPARE(rows->height(), 238.0);
    QCOMPARE(rows->property("count").toInt(), 14);
    QCOMPARE(rows->property("cardWidth").toReal(), 138.0);
    // The strip spans 720 - 24 - 238 = 458 to 696, and the hero text, checked further down, ends
    // at 720 - 12 - 258 = 450, which is 8 px above it.
    QCOMPARE(Scene::sceneRect(rows).bottom(), 720.0 - 24);
    QCOMPARE(rows->property("spacing").toReal(), 16.0);

    auto *caption = s.find("caption");
    QCOMPARE(caption->property("text").toString(), QStringLiteral("Imagens meramente ilustrativas"));
    QCOMPARE(Scene::sceneRect(caption).right(), 1280.0 - 22);
    QCOMPARE(Scene::sceneRect(caption).bottom(), 720.0 - 2);

    QQuickItem *heroText = s.find("heroText");
    QCOMPARE(heroText->width(), 620.0);
    QCOMPARE(Scene::sceneRect(heroText).bottom(), 720.0 - 12 - 258);

    // Every visible poster and the hero backdrop come in from the image host.
    QTRY_VERIFY_WITH_TIMEOUT(s.find("heroImageA")->property("loaded").toBool(), 10000);
    const auto posters = s.findAll("poster");
    // A card and its gap take 138 + 16 = 154 px, and 1280 / 154 is about 8.3, so a filled strip
    // shows at least eight.
    QVERIFY(posters.size() >= 8);
    for (QQuickItem *poster : posters)
        QTRY_VERIFY_WITH_TIMEOUT(poster->property("loaded").toBool(), 10000);
    // Each picture is decoded at the size it is shown at, not its own
    // (500x750 for a poster): enough to cover its box, and no more than the
    // next step up.
    for (QQuickItem *poster : posters) {
        const QQuickItem *image = s.find("webPictureImage", poster);
        QVERIFY(image);
        // An Image's implicit width is that of the picture as decoded. For a 138 px card it must
        // lie between 138 and 202, far below the file's 500.
        const qreal decoded = image->implicitWidth();
        QVERIFY2(decoded >= poster->width() && decoded <= poster->width() + 64,
                 qPrintable(QStringLiteral("%1 for %2").arg(decoded).arg(poster->width())));
    }

    // At the left edge the horizontal shade is the opaque ground, and the
    // veil is of the same colour: whatever the picture, the ground shows.
    const QColor ground = AppTheme().backdropGround;
    QVERIFY2(distance(s.settledPixel(QPoint(0, 300)), ground) <= 3,
             qPrintable(s.settledPixel(QPoint(0, 300)).name()));
    // The right half of the hero, where the shades are light.
    const QRectF heroArea(700, 120, 500, 200);
    const QList<QColor> firstPicture = pixelsAround(s.window()->grabWindow(), heroArea);

    // The clock stops exactly at the tick: the new texts are in front at once, though no fade time
    // has passed yet.
    clock.advance(DemoBackdropController::rotationIntervalMs);
    QCOMPARE(frontHeroTitle(s), QStringLiteral("Duna: Parte Dois"));
    QTRY_VERIFY_WITH_TIMEOUT(s.find("heroImageB")->property("loaded").toBool(), 10000);
    QQuickItem *backdrop = s.find("demoBackdrop");
    // The cross-fades step on the program's clock: half-way through the
    // image's the texts' is over, and then the image's ends.
    clock.advance(450);
    QVERIFY(backdrop->property("crossFading").toBool());
    QCOMPARE(s.find("heroTextA")->opacity(), 0.0);
    QCOMPARE(s.find("heroTextB")->opacity(), 1.0);
    // After 450 ms the picture is nearly opaque but not quite, and 200 ms later both images have
    // reached exact end values. The fade is therefore longer than 450 ms and over by 650 ms, which
    // the waits in the tests below depend on.
    const double imageMidway = s.find("heroImageB")->opacity();
    QVERIFY2(imageMidway > 0.9 && imageMidway < 1.0, qPrintable(QString::number(imageMidway)));
    clock.advance(200);
    QVERIFY(!backdrop->property("crossFading").toBool());
    QCOMPARE(s.find("heroImageA")->opacity(), 0.0);
    QCOMPARE(s.find("heroImageB")->opacity(), 1.0);
    // The second picture is on the screen, not only in the items.
    QVERIFY(s.settledPixel(QPoint(0, 300)).isValid());
    const QList<QColor> secondPicture = pixelsAround(s.window()->grabWindow(), heroArea);
    QVERIFY2(distance(firstPicture, secondPicture) > 30,
             qPrintable(QString::number(distance(firstPicture, secondPicture))));

    // The backdrop stands at index 1, so four more ticks pass 2, 3 and 4 and come back to 0. The
    // 650 ms already spent on the fade do not matter, as the ticks keep their distance from the
    // start.
    clock.advance(4 * DemoBackdropController::rotationIntervalMs);
    QCOMPARE(frontHeroTitle(s), QStringLiteral("The Boys"));
}

void TestDemoViews::hiddenBackdropDoesNotRotate()
{
    test::FakeClock clock;
    Scene s;
    QVERIFY(s.load(QStringLiteral("DemoShell { objectName: 'shell'; anchors.fill: parent; visible: false }"),
                   QSize(1280, 720)));
    auto *backdrop = s.find("demoBackdrop");
    // The controller is read from the QML item, as the view makes its own; a property of another
    // type would give null.
    auto *controller = backdrop->property("controller").value<DemoBackdropController *>();
    QVERIFY(controller);
    QVERIFY(!controller->isShown());
    clock.advance(3 * DemoBackdropController::rotationIntervalMs);
    QCOMPARE(controller->currentIndex(), 0);
    // Nothing fades either.
    QCOMPARE(s.find("heroImageB")->opacity(), 0.0);
    QVERIFY(!backdrop->property("crossFading").toBool());

    s.find("shell")->setVisible(true);
    QVERIFY(controller->isShown());
    clock.advance(DemoBackdropController::rotationIntervalMs);
    // One step, not four: the three ticks that passed while hidden are not made up for.
    QCOMPARE(controller->currentIndex(), 1);
    QCOMPARE(frontHeroTitle(s), QStringLiteral("Duna: Parte Dois"));
}

void TestDemoViews::unreachableImagesShowThePlaceholder()
{
    // Replaces the address set by init(), and before the scene is loaded, so that no request
    // reaches the image server. cleanup() puts the saved configuration back.
    AppConfig config = AppConfig::current();
    config.demoImageBaseUrl = QStringLiteral("http://127.0.0.1:%1/t/p").arg(test::closedLoopbackPort());
    AppConfig::setCurrent(config);

    test::FakeClock clock;
    Scene s;
    QVERIFY(
        s.load(QStringLiteral("DemoShell { objectName: 'shell'; anchors.fill: parent }"), QSize(1280, 720)));
    QQuickItem *hero = s.find("heroImageA");
    // While the request runs the skeleton stands in; then the placeholder.
    QVERIFY(s.find("skeletonLoader", hero)->property("active").toBool() || hero->property("failed").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(hero->property("failed").toBool(), 10000);
    QQuickItem *placeholderIcon = s.find("placeholderIcon", hero);
    QVERIFY(placeholderIcon);
    QCOMPARE(placeholderIcon->property("text").toString(), MaterialIcons::glyphFor(QStringLiteral("movie")));
    QCOMPARE(placeholderIcon->property("size").toReal(), 34.0);
    QVERIFY(!s.find("skeletonLoader", hero)->property("active").toBool());

    for (QQuickItem *poster : s.findAll("poster"))
        QTRY_VERIFY_WITH_TIMEOUT(poster->property("failed").toBool(), 10000);
    // The texts are unaffected.
    QCOMPARE(frontHeroTitle(s), QStringLiteral("The Boys"));
    const auto cardTitles = s.findAll("title", s.find("rows"));
    QStringList texts;
    for (QQuickItem *t : cardTitles)
        texts << t->property("text").toString();
    QVERIFY(texts.contains(QStringLiteral("Oppenheimer")));
}

void TestDemoViews::backdropTakesNoInput()
{
    test::FakeClock clock;
    // A mouse area under the backdrop still gets the clicks that land on
    // the top bar and the poster strip.
    Scene s;
    // The MouseArea comes first and so lies beneath the shell; it gets a click only if nothing in
    // the shell takes it.
    QVERIFY(s.load(QStringLiteral("property int clicks: 0\n"
                                  "MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }\n"
                                  "DemoShell { objectName: 'shell'; anchors.fill: parent }"),
                   QSize(1280, 720)));
    QQuickItem *rows = s.find("rows");
    QQuickItem *topBar = s.find("topBar");
    QQuickItem *root = s.window()->contentItem()->childItems().first();

    QTest::mouseClick(s.window(), Qt::LeftButton, {}, Scene::sceneRect(topBar).center().toPoint());
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, Scene::sceneRect(rows).center().toPoint());
    QTest::mouseClick(s.window(), Qt::LeftButton, {},
                      Scene::sceneRect(s.find("fakeSearch")).center().toPoint());
    // One for each spot: top bar, poster strip and the item named fakeSearch. A smaller number
    // means something above took a click.
    QCOMPARE(root->property("clicks").toInt(), 3);

    const QPointF over = Scene::sceneRect(rows).center();
    // Two wheel notches, as one is 120 units, along both axes, so a strip that scrolls by either
    // would move.
    QWheelEvent wheel(over, s.window()->mapToGlobal(over), QPoint(), QPoint(-240, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(s.window(), &wheel);
    QTest::qWait(100);
    QCOMPARE(rows->property("contentX").toReal(), 0.0);
}

void TestDemoViews::glassPanelOnTheBackdrop()
{
    test::FakeClock clock;
    Scene s;
    // The panel is given a width but no height, so its implicit height has to come from the column
    // inside and the padding.
    QVERIFY(s.load(
        QStringLiteral(
            "DemoShell { anchors.fill: parent\n"
            "  DemoGlassPanel { objectName: 'panel'; anchors.centerIn: parent; width: 460; "
            "radius: 26; padding: 32\n"
            "    Column { width: parent.width; spacing: 10\n"
            "      AppText { text: 'Entrar'; font.pixelSize: 36; font.weight: Font.ExtraBold }\n"
            "      AppText { text: 'Acesse sua conta para escolher o perfil.'; color: AppTheme.textSecondary "
            "}\n"
            "      Item { width: 1; height: 18 }\n"
            "      AppTextField { width: parent.width; label: 'Login' }\n"
            "      AppTextField { width: parent.width; label: 'Senha'; echoMode: TextInput.Password; text: "
            "'segredo' }\n"
            "      Item { width: 1; height: 14 }\n"
            "      AppButton { width: parent.width; text: 'Entrar' }\n"
            "      AppTextButton { width: parent.width; text: 'Criar uma conta' }\n"
            "    } } }"),
        QSize(1280, 720)));
    QQuickItem *panel = s.find("panel");
    QVERIFY(panel);
    QQuickItem *blur = s.find("glassBlur", panel);
    QVERIFY(blur);
    QVERIFY(blur->property("sourceItem").value<QQuickItem *>());
    QCOMPARE(blur->property("sigma").toReal(), 18.0);
    QCOMPARE(panel->implicitHeight() > 300, true);

    // Inside, right of the title where nothing is drawn on the panel: its
    // fill (the theme's panel colour at 78 %) over the blurred backdrop, so
    // each channel is 78 % of the fill's plus at most 22 % of full.
    const QRectF p = Scene::sceneRect(panel);
    const QColor inside = s.settledPixel(QPoint(int(p.right()) - 40, int(p.top()) + 50));
    // 22 % of 255 is 56.1, rounded up to 57. A fill channel of 100 gives 78 to 135: 78 with black
    // behind the panel, and about 134 with white.
    const auto within = [](int value, int fill) {
        return value >= fill * 78 / 100 && value <= fill * 78 / 100 + 57;
    };
    const QColor fill = AppTheme().panel;
    QVERIFY2(within(inside.red(), fill.red()) && within(inside.green(), fill.green())
                 && within(inside.blue(), fill.blue()),
             qPrintable(inside.name()));
}

// The blur is brought up to date less often while the featured item
// cross-fades; once the fade is over it shows the new picture exactly as a
// blur made afresh does.
void TestDemoViews::frostedPanelFollowsTheCrossFade()
{
    test::FakeClock clock;
    Scene s;
    QVERIFY(
        s.load(QStringLiteral("DemoShell { anchors.fill: parent\n"
                              "  DemoGlassPanel { objectName: 'panel'; x: 410; y: 200; width: 460; height: "
                              "320; radius: 26 } }"),
               QSize(1280, 720)));
    QQuickItem *panel = s.find("panel");
    const QRectF area = Scene::sceneRect(panel);
    QVERIFY(s.settledPixel(QPoint(0, 0)).isValid());
    // The panel's centre is (640, 360), so the five points reach from 580 to 700 across and 320 to
    // 400 down: well inside the panel, which is empty.
    const QList<QColor> before = pixelsAround(s.window()->grabWindow(), area);

    clock.advance(DemoBackdropController::rotationIntervalMs);
    QTRY_VERIFY_WITH_TIMEOUT(s.find("heroImageB")->property("loaded").toBool(), 10000);
    clock.advance(650);
    QCOMPARE(s.find("heroImageB")->opacity(), 1.0);
    QCOMPARE(s.find("heroTextB")->opacity(), 1.0);
    QVERIFY(s.settledPixel(QPoint(0, 0)).isValid());
    const QList<QColor> after = pixelsAround(s.window()->grabWindow(), area);
    // The limit is lower than the bare backdrop's 30, because the panel's fill lets about 22 % of
    // a change through.
    QVERIFY2(distance(before, after) > 10, qPrintable(QString::number(distance(before, after))));

    // Moving the panel away and back blurs what lies behind it afresh.
    panel->setX(panel->x() + 7);
    // A frame has to be drawn with the panel in the other place. Without it the two moves would
    // cancel out and the blur could stay the old one.
    QVERIFY(test::waitForFrame(s.window()));
    panel->setX(panel->x() - 7);
    QVERIFY(s.settledPixel(QPoint(0, 0)).isValid());
    const QList<QColor> fresh = pixelsAround(s.window()->grabWindow(), area);
    // Five points with three channels are 15 values, so a total of 5 leaves room for little more
    // than rounding.
    QVERIFY2(distance(after, fresh) <= 5, qPrintable(QString::number(distance(after, fresh))));
}

void TestDemoViews::stillPageDrawsItsSpinnerAboveOneLayer_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("800x450") << QSize(800, 450);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

// A still page (the session check's) is drawn once into a layer between
// cross-fades; its spinner lies above it, over the badge, at a slow pace,
// and the page looks as it does without the layer.
void TestDemoViews::stillPageDrawsItsSpinnerAboveOneLayer()
{
    QFETCH(QSize, size);
    test::FakeClock clock;
    // Both scenes are made from this text and share one clock; they differ in still alone, so a
    // difference between them comes from that setting.
    const QString page = QStringLiteral(
        "DemoShell { objectName: 'shell'; anchors.fill: parent; still: %1\n"
        "  PreHomeStatusCard { objectName: 'card'; anchors.centerIn: parent; tone: PreHomeStatusTone.Loading; "
        "title: 'Validando sessao'; message: 'Aguarde um instante.' } }");
    Scene plain;
    QVERIFY(plain.load(page.arg(QStringLiteral("false")), size));
    Scene s;
    QVERIFY(s.load(page.arg(QStringLiteral("true")), size));

    QQuickItem *layered = s.find("demoPage");
    QQuickItem *spinner = s.find("badgeSpinner");
    QQuickItem *badge = s.find("badge");
    QVERIFY(layered && spinner && badge);
    // layer is a grouped property, an object of its own with enabled inside. It is read anew at
    // each call, because the view switches it during the test.
    auto layerOn = [layered] { return layered->property("layer").value<QObject *>()->property("enabled").toBool(); };
    QVERIFY(layerOn());
    // Inside the layer's subtree the spinner's steps would have the layer drawn again each time,
    // which is what the layer is there to avoid.
    QVERIFY(!layered->isAncestorOf(spinner));
    QVERIFY(spinner->isVisible());
    QCOMPARE(Scene::sceneRect(spinner).center(), Scene::sceneRect(badge).center());
    // Four times the usual 33 ms: about 7.6 steps a second in place of 30.
    QCOMPARE(spinner->property("stepInterval").toInt(), 132);
    QCOMPARE(plain.find("badgeSpinner")->property("stepInterval").toInt(), 33);

    // The same pixels as the page drawn without the layer.
    QVERIFY(plain.settledPixel(QPoint(0, 0)).isValid());
    QVERIFY(s.settledPixel(QPoint(0, 0)).isValid());
    const QRectF card = Scene::sceneRect(s.find("card"));
    const QRectF around = card.adjusted(-80, -60, 80, 60);
    // Ten points in all, five around the card's centre and five around the badge's, may differ by
    // 10 together, or about one level of one channel a point.
    const int apart = distance(pixelsAround(plain.window()->grabWindow(), around),
                               pixelsAround(s.window()->grabWindow(), around))
        + distance(pixelsAround(plain.window()->grabWindow(), Scene::sceneRect(badge)),
                   pixelsAround(s.window()->grabWindow(), Scene::sceneRect(badge)));
    QVERIFY2(apart <= 10, qPrintable(QString::number(apart)));

    // A cross-fade draws the page as it goes, and the layer comes back once
    // it is over.
    clock.advance(DemoBackdropController::rotationIntervalMs);
    // Checked right after the tick, with no clock time spent on the fade and no wait for the next
    // picture.
    QVERIFY(s.find("demoBackdrop")->property("crossFading").toBool());
    QVERIFY(!layerOn());
    // Longer than the 650 ms after which the other tests find the fade over.
    clock.advance(700);
    QVERIFY(!s.find("demoBackdrop")->property("crossFading").toBool());
    QVERIFY(layerOn());

    // The spinner follows the badge when the window changes size.
    s.window()->resize(size + QSize(200, 100));
    // Retried, since the new size and the layout that follows may reach the items after resize()
    // returns.
    QTRY_COMPARE(Scene::sceneRect(spinner).center(), Scene::sceneRect(badge).center());
}

QTEST_MAIN(TestDemoViews)
#include "tst_demoviews.moc"
