/*
 * Loads the shared loading, empty, error, connection error and feedback views from inline QML and
 * checks their layout, colours, texts and retry signal. Each test builds its own Scene, whose
 * load() wraps the QML in a page-coloured Rectangle at a chosen window size, then finds the parts
 * by objectName and reads their properties. Distances are measured between scene rectangles and
 * mostly compared through near(), which allows for sub-pixel differences. Expected colours come
 * from AppTheme and expected icon texts from MaterialIcons, not from literals here.
 */
#include "app/AppTheme.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"
#include "widget/MaterialIcons.h"

#include <QFont>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;

namespace {

// The theme's entries the shared views draw with.
const QColor kSecondary = AppTheme().textSecondary;
// These constants are initialised before QTEST_MAIN creates the application, so AppTheme has to be
// constructible without one.
const QColor kPrimaryText = AppTheme().textPrimary;
const QColor kError = AppTheme().error;
const QColor kTile = AppTheme().tile;
const QColor kPage = AppTheme().pageBackground;

// One view on the page colour in a window of the given size.
class Scene : public test::QmlScene
{
public:
    // The line break after the colour ends that binding, so the body starts as a new member of the
    // Rectangle, which is then the parent its anchors refer to. A body with placeholders of its
    // own must have them filled before the call, since only the wrapper's %1 is replaced here.
    bool load(const QString &body, QSize size)
    {
        return QmlScene::load(QStringLiteral("Rectangle { color: AppTheme.pageBackground\n%1\n}").arg(body),
                              size);
    }
    QQuickItem *find(const char *name) const { return QmlScene::find(QString::fromLatin1(name)); }
    // Relies on the loaded body giving its view the objectName 'view'; in the sliver test that is
    // the list's footer, not a direct child of the page.
    QQuickItem *view() const { return find("view"); }
};

// Looks the property up by name at run time. A misspelt name gives an invalid colour instead of an
// error, and shows up only as a failed comparison.
QColor colorOf(QQuickItem *item, const char *property = "color")
{
    return item->property(property).value<QColor>();
}

QFont fontOf(QQuickItem *item)
{
    return item->property("font").value<QFont>();
}

// The bound is inclusive: against 14, both 13.5 and 14.5 pass and 14.6 fails. Text heights and
// centred positions can fall between whole pixels, so an exact comparison would depend on the
// font.
bool near(qreal a, qreal b, qreal tolerance = 0.5)
{
    return qAbs(a - b) <= tolerance;
}

} // namespace

class TestSharedViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadingState();
    void emptyState();
    void emptyStateShrinksAsAWhole_data();
    void emptyStateShrinksAsAWhole();
    void errorState();
    void errorStateDoesNotShrink();
    void connectionErrorState();
    void sliverFillsTheRestOfTheList_data();
    void sliverFillsTheRestOfTheList();
    void feedbackKinds_data();
    void feedbackKinds();
    void longFeedbackWraps();
};

void TestSharedViews::loadingState()
{
    Scene s;
    QVERIFY(s.load(QStringLiteral("AppLoadingState { objectName: 'view'; anchors.fill: parent; "
                                  "message: 'Carregando catalogo...' }"),
                   QSize(480, 320)));
    QQuickItem *spinner = s.find("spinner");
    QQuickItem *message = s.find("message");
    QVERIFY(spinner && message);
    QCOMPARE(spinner->width(), 28.0);
    QCOMPARE(spinner->height(), 28.0);
    QCOMPARE(spinner->property("strokeWidth").toReal(), 2.0);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Carregando catalogo..."));
    QCOMPARE(colorOf(message), kSecondary);
    QCOMPARE(message->property("lineCount").toInt(), 1);

    const QRectF spin = Scene::sceneRect(spinner);
    const QRectF text = Scene::sceneRect(message);
    QVERIFY(near(text.top() - spin.bottom(), 14));
    // Centred as a whole.
    QVERIFY(near(spin.center().x(), 240));
    // The middle of the pair lies halfway between the spinner's top and the text's bottom. With a
    // text 18 high the block is 28 + 14 + 18 = 60, from 130 to 190, and its middle is 160, half of
    // the window's 320.
    QVERIFY(near((spin.top() + text.bottom()) / 2, 160));
    QVERIFY(spinner->property("running").toBool());

    // A spinner that cannot be seen does not run, so it draws no frames.
    spinner->setOpacity(0);
    QVERIFY(!spinner->property("running").toBool());
    spinner->setOpacity(1);
    // Hiding the view also makes its children report themselves invisible, so the spinner must
    // stop without its own visible property being set.
    s.view()->setVisible(false);
    QVERIFY(!spinner->property("running").toBool());
    s.view()->setVisible(true);
    QVERIFY(spinner->property("running").toBool());
}

void TestSharedViews::emptyState()
{
    Scene s;
    QVERIFY(s.load(QStringLiteral("AppEmptyState { objectName: 'view'; anchors.fill: parent; "
                                  "iconName: 'search_off'; title: 'Nenhum titulo encontrado'; "
                                  "message: 'Tente outro termo de busca ou limpe os filtros para ver todo o "
                                  "catalogo novamente.' }"),
                   QSize(900, 600)));
    QQuickItem *tile = s.find("tile");
    QQuickItem *icon = s.find("icon");
    QQuickItem *title = s.find("title");
    QQuickItem *message = s.find("message");
    QQuickItem *content = s.find("content");
    QVERIFY(tile && icon && title && message && content);

    QCOMPARE(QSizeF(tile->width(), tile->height()), QSizeF(72, 72));
    QCOMPARE(tile->property("radius").toReal(), 18.0);
    QCOMPARE(colorOf(tile), kTile);
    QCOMPARE(icon->property("size").toReal(), 34.0);
    QCOMPARE(colorOf(icon), kPrimaryText);
    QCOMPARE(icon->property("text").toString(), MaterialIcons::glyphFor(QStringLiteral("search_off")));
    QCOMPARE(fontOf(title).pixelSize(), 22);
    QCOMPARE(fontOf(title).weight(), QFont::Black);
    QCOMPARE(title->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    QCOMPARE(colorOf(message), kSecondary);
    QCOMPARE(message->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));

    const QRectF t = Scene::sceneRect(tile), ti = Scene::sceneRect(title), m = Scene::sceneRect(message);
    QVERIFY(near(ti.top() - t.bottom(), 18));
    QVERIFY(near(m.top() - ti.bottom(), 8));
    // At most 460 wide: the long message wraps inside that.
    QVERIFY(content->width() <= 460.0);
    QVERIFY(message->property("lineCount").toInt() >= 2);
    QCOMPARE(content->scale(), 1.0);
    QVERIFY(near(Scene::sceneRect(content).center().x(), 450));

    // Drawn in the theme's colours: the page around, the tile's fill beside
    // its icon.
    QVERIFY(test::waitForFrame(s.window()));
    const QImage picture = s.window()->grabWindow();
    // This corner lies outside the content, which is at most 460 wide around x = 450 and so starts
    // at about 220 at the leftmost. rgb() leaves alpha out of the comparison.
    QCOMPARE(picture.pixelColor(4, 4).rgb(), kPage.rgb());
    // Four pixels in at mid-height is clear of the rounded corners, which reach 18 from the top
    // and bottom, and of the icon: 34 wide and centred in 72, it would start 19 in.
    const QPoint tileEdge = QPoint(int(t.left()) + 4, int(t.center().y()));
    QCOMPARE(picture.pixelColor(tileEdge).rgb(), kTile.rgb());
}

void TestSharedViews::emptyStateShrinksAsAWhole_data()
{
    QTest::addColumn<QSize>("space");
    QTest::newRow("narrow") << QSize(220, 500);
    // The height left is 170 - 48 = 122. The tile's 72, the gaps of 18 and 8 and a title line of
    // some 22 already take about 120, so the message cannot fit at full size.
    QTest::newRow("short") << QSize(600, 170);
}

void TestSharedViews::emptyStateShrinksAsAWhole()
{
    QFETCH(QSize, space);
    Scene s;
    QVERIFY(s.load(QStringLiteral("AppEmptyState { objectName: 'view'; anchors.fill: parent; "
                                  "iconName: 'favorite_border'; title: 'Sem favoritos ainda'; "
                                  "message: 'Marque titulos com a estrela para encontra-los aqui.' }"),
                   space));
    QQuickItem *content = s.find("content");
    QVERIFY(content->scale() < 1.0);
    // width() and height() ignore the item's scale, so the drawn size is measured in the scene.
    // The 48 below is a margin of 24 on both sides: in the narrow row 220 - 48 leaves 172, plus
    // half a pixel of tolerance.
    const QRectF drawn = Scene::sceneRect(content);
    QVERIFY2(drawn.width() <= space.width() - 48 + 0.5, qPrintable(QString::number(drawn.width())));
    QVERIFY2(drawn.height() <= space.height() - 48 + 0.5, qPrintable(QString::number(drawn.height())));
    QVERIFY(drawn.left() >= 23.5 && drawn.top() >= 23.5);
}

void TestSharedViews::errorState()
{
    Scene s;
    QVERIFY(s.load(QStringLiteral("AppErrorState { objectName: 'view'; anchors.fill: parent; "
                                  "title: 'Nao foi possivel carregar'; iconName: 'error_outline'; "
                                  "message: 'O servidor respondeu com o status 503.' }"),
                   QSize(900, 600)));
    QQuickItem *tile = s.find("tile");
    QQuickItem *icon = s.find("icon");
    QQuickItem *title = s.find("title");
    QQuickItem *message = s.find("message");
    QQuickItem *button = s.find("retryButton");
    QVERIFY(tile && icon && title && message && button);

    QCOMPARE(QSizeF(tile->width(), tile->height()), QSizeF(72, 72));
    QCOMPARE(colorOf(icon), kError);
    QCOMPARE(icon->property("size").toReal(), 34.0);
    QCOMPARE(fontOf(title).pixelSize(), 22);
    QCOMPARE(fontOf(title).weight(), QFont::Black);
    QCOMPARE(colorOf(message), kSecondary);
    QCOMPARE(button->property("text").toString(), QStringLiteral("Tentar novamente"));
    QCOMPARE(button->property("iconName").toString(), QStringLiteral("refresh"));

    const QRectF t = Scene::sceneRect(tile), ti = Scene::sceneRect(title), m = Scene::sceneRect(message),
                 b = Scene::sceneRect(button);
    QVERIFY(near(ti.top() - t.bottom(), 18));
    QVERIFY(near(m.top() - ti.bottom(), 8));
    QVERIFY(near(b.top() - m.bottom(), 20));

    // view() is typed as QQuickItem, which has no retry signal to point at, so the spy names it as
    // text. It must be in place before the click, or the signal would be missed.
    QSignalSpy retried(s.view(), SIGNAL(retry()));
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, b.center().toPoint());
    QCOMPARE(retried.count(), 1);
}

// Unlike the empty state in a tight space, this view must keep scale 1 and a tile 72 wide. Of the
// width, 240 - 48 = 192 is left for the content.
void TestSharedViews::errorStateDoesNotShrink()
{
    Scene s;
    QVERIFY(
        s.load(QStringLiteral("AppErrorState { objectName: 'view'; anchors.fill: parent; "
                              "title: 'Erro'; message: 'Falha ao carregar os titulos desta categoria.' }"),
               QSize(240, 260)));
    QQuickItem *content = s.find("content");
    QCOMPARE(content->scale(), 1.0);
    QCOMPARE(s.find("tile")->width(), 72.0);
    // The texts wrap inside the padding instead.
    QVERIFY(content->width() <= 240 - 48 + 0.5);
}

// The QML sets only the message; the title, the wifi_off icon, the button text and sliver being
// false are the view's own values.
void TestSharedViews::connectionErrorState()
{
    Scene s;
    QVERIFY(s.load(QStringLiteral("AppConnectionErrorState { objectName: 'view'; anchors.fill: parent; "
                                  "message: 'Sem conexao com o servidor.' }"),
                   QSize(900, 600)));
    QCOMPARE(s.find("title")->property("text").toString(), QStringLiteral("Falha de conexao"));
    QCOMPARE(s.find("icon")->property("text").toString(),
             MaterialIcons::glyphFor(QStringLiteral("wifi_off")));
    QCOMPARE(colorOf(s.find("icon")), kError);
    QCOMPARE(s.find("message")->property("text").toString(), QStringLiteral("Sem conexao com o servidor."));
    QCOMPARE(s.view()->property("sliver").toBool(), false);
    QCOMPARE(s.find("retryButton")->property("text").toString(), QStringLiteral("Tentar novamente"));
    QSignalSpy retried(s.view(), SIGNAL(retry()));
    QTest::mouseClick(s.window(), Qt::LeftButton, {},
                      Scene::sceneRect(s.find("retryButton")).center().toPoint());
    QCOMPARE(retried.count(), 1);
}

void TestSharedViews::sliverFillsTheRestOfTheList_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("error") << QStringLiteral("AppErrorState");
    QTest::newRow("empty") << QStringLiteral("AppEmptyState");
}

void TestSharedViews::sliverFillsTheRestOfTheList()
{
    QFETCH(QString, view);
    Scene s;
    QVERIFY(
        s.load(QStringLiteral(
                   "ListView { objectName: 'list'; anchors.fill: parent; model: 3\n"
                   "  delegate: Rectangle { width: ListView.view.width; height: 50; color: AppTheme.panel }\n"
                   "  footer: %1 { objectName: 'view'; width: ListView.view.width; sliver: true;\n"
                   "    title: 'Sem resultados'; message: 'Nada nesta categoria.' } }")
                   .arg(view),
               QSize(480, 600)));
    QQuickItem *footer = s.view();
    QVERIFY(footer);
    // The footer is given a width but no height, so with sliver on it must work out its own: 600 -
    // 3 * 50 = 450, from 150 down to 600, with the content's middle at 375.
    QCOMPARE(footer->height(), 600.0 - 3 * 50);
    QCOMPARE(Scene::sceneRect(footer).bottom(), 600.0);
    // The content sits in the middle of that rest.
    QVERIFY(near(Scene::sceneRect(s.find("content")).center().y(), 150 + 450 / 2.0, 1));
}

void TestSharedViews::feedbackKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("color");

    const AppTheme theme;
    // The first column is spliced into the QML as an AppFeedbackKind member, so its capital letter
    // matters; the row name is only a label.
    QTest::newRow("success") << "Success"
                             << "check_circle_outline" << theme.noticeSuccess;
    QTest::newRow("error") << "Error"
                           << "error_outline" << theme.noticeError;
    QTest::newRow("warning") << "Warning"
                             << "warning_amber" << theme.noticeWarning;
    QTest::newRow("info") << "Info"
                          << "info_outline" << theme.noticeInfo;
}

void TestSharedViews::feedbackKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    QFETCH(QColor, color);

    Scene s;
    QVERIFY(s.load(QStringLiteral("AppFeedbackMessage { objectName: 'view'; x: 24; y: 24; "
                                  "kind: AppFeedbackKind.%1; message: 'Perfil atualizado.' }")
                       .arg(kind),
                   QSize(420, 120)));
    QQuickItem *box = s.view();
    QQuickItem *iconItem = s.find("icon");
    QQuickItem *message = s.find("message");
    QCOMPARE(iconItem->property("text").toString(), MaterialIcons::glyphFor(icon));
    QCOMPARE(iconItem->property("size").toReal(), 20.0);
    QCOMPARE(colorOf(iconItem), color);
    QCOMPARE(colorOf(box), kTile);
    QCOMPARE(box->property("radius").toReal(), 8.0);
    const QColor border = box->property("border").value<QObject *>()->property("color").value<QColor>();
    // The border uses the kind's colour at 38 percent opacity, so colour and alpha are compared
    // apart. Alpha is stored as an integer and comes back slightly rounded, hence the tolerance.
    QCOMPARE(border.rgb(), color.rgb());
    QVERIFY(qAbs(border.alphaF() - 0.38) < 0.01);
    QCOMPARE(fontOf(message).weight(), QFont::Bold);

    const QRectF b = Scene::sceneRect(box), i = Scene::sceneRect(iconItem), m = Scene::sceneRect(message);
    QVERIFY(near(i.left() - b.left(), 14));
    QVERIFY(near(m.left() - i.right(), 10));
    QVERIFY(near(b.right() - m.right(), 14));
    // The 24 is a padding of 12 above and below the taller part: an icon 20 high beside a lower
    // line of text gives 44.
    QVERIFY(near(b.height(), qMax(i.height(), m.height()) + 24));
}

void TestSharedViews::longFeedbackWraps()
{
    Scene s;
    QVERIFY(
        s.load(QStringLiteral("AppFeedbackMessage { objectName: 'view'; x: 24; y: 24; width: 320; "
                              "kind: AppFeedbackKind.Info; message: 'Enviamos um codigo de 6 digitos para o "
                              "seu e-mail. Digite-o abaixo para validar o endereco.' }"),
               QSize(380, 200)));
    QQuickItem *box = s.view();
    QQuickItem *message = s.find("message");
    QVERIFY(message->property("lineCount").toInt() >= 2);
    const QRectF b = Scene::sceneRect(box), m = Scene::sceneRect(message);
    // The box ends at 24 + 320 = 344, so the text may reach 344 - 14 = 330, plus half a pixel.
    QVERIFY(m.right() <= b.right() - 14 + 0.5);
    QVERIFY(m.bottom() <= b.bottom() - 12 + 0.5);
}

QTEST_MAIN(TestSharedViews)
#include "tst_sharedviews.moc"
