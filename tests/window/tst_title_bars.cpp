// The title bars of the home, the popular screen and the player at every
// window width from the smallest the program allows: no two of their
// controls overlap, each lies inside the window, and a click at a control's
// centre reaches that control. The home and the popular screen run against
// the stand-in with its largest catalog; the player's bar stands alone.

#include "support/FakeWindowService.h"

#include "support/HomeScene.h"

#include "controller/home/HomeScreenController.h"
#include "support/Standin.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

// A name long enough that no bar can show it whole.
const QString longProfileName = QStringLiteral("Maria Eduarda Albuquerque de Vasconcelos Figueiredo");

bool handlesPointer(const QQuickItem *item)
{
    // The controls' popup layer lets every press through while no popup shows.
    if (item->inherits("QQuickOverlay"))
        return false;
    if (item->acceptedMouseButtons() != Qt::NoButton || item->acceptHoverEvents())
        return true;
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject *child) { return child->inherits("QQuickPointerHandler"); });
}

// Whether `point` (scene) is inside every clipping ancestor of `item`.
bool unclipped(const QQuickItem *item, QPointF point)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip() && !test::QmlScene::sceneRect(up).contains(point))
            return false;
    }
    return true;
}

// Every item under `item` in the order they are drawn: children by their z,
// each before its own children.
void inPaintOrder(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item->isVisible())
        return;
    out << item;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : children)
        inPaintOrder(child, out);
}

// The item a press at `point` reaches: the last one drawn there that
// handles the pointer.
QQuickItem *receiverAt(QQuickWindow *window, QPointF point)
{
    QList<QQuickItem *> drawn;
    inPaintOrder(window->contentItem(), drawn);
    for (auto it = drawn.crbegin(); it != drawn.crend(); ++it) {
        QQuickItem *item = *it;
        if (handlesPointer(item) && test::QmlScene::sceneRect(item).contains(point) && unclipped(item, point))
            return item;
    }
    return nullptr;
}

bool isWithin(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

QString describe(const QQuickItem *item)
{
    if (!item)
        return QStringLiteral("nothing");
    const QRectF r = test::QmlScene::sceneRect(item);
    return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
        .arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// A control of a bar: found by name; `clickable` ones must receive a press
// at their centre, the others (texts, the popular screen's pill) only keep
// clear of the rest; an `optional` one may give way in a narrow window.
struct Control {
    QString name;
    bool clickable = true;
    bool optional = false;
};

// Checks the controls under `bar` in `window`; empty when all is well,
// else what went wrong.
QStringList faultsOf(QQuickWindow *window, QQuickItem *bar, const QList<Control> &controls)
{
    QStringList faults;
    QList<QQuickItem *> items;
    for (const Control &control : controls) {
        const QList<QQuickItem *> found = test::itemsNamed(bar, control.name);
        QQuickItem *item = nullptr;
        for (QQuickItem *candidate : found) {
            if (candidate->isVisible()) {
                item = candidate;
                break;
            }
        }
        if (!item) {
            if (!control.optional)
                faults << QStringLiteral("%1 is not shown").arg(control.name);
            continue;
        }
        items << item;
        const QRectF rect = test::QmlScene::sceneRect(item);
        if (rect.isEmpty())
            faults << QStringLiteral("%1 has no size").arg(describe(item));
        if (!QRectF(QPointF(0, 0), window->size()).contains(rect))
            faults << QStringLiteral("%1 leaves the window").arg(describe(item));
        if (control.clickable) {
            QQuickItem *hit = receiverAt(window, rect.center());
            if (!hit || !isWithin(hit, item))
                faults << QStringLiteral("a press at the centre of %1 reaches %2")
                              .arg(describe(item), describe(hit));
        }
    }
    for (int i = 0; i < items.size(); ++i) {
        for (int j = i + 1; j < items.size(); ++j) {
            // A control's own parts (the search field's clear button) lie in it.
            if (isWithin(items[i], items[j]) || isWithin(items[j], items[i]))
                continue;
            if (test::QmlScene::sceneRect(items[i]).intersects(test::QmlScene::sceneRect(items[j])))
                faults << QStringLiteral("%1 overlaps %2").arg(describe(items[i]), describe(items[j]));
        }
    }
    return faults;
}

const QList<Control> homeControls{
    {QStringLiteral("productTitle"), false, true},
    {QStringLiteral("popularButton")},
    {QStringLiteral("typeChip_movie")},
    {QStringLiteral("typeChip_series")},
    {QStringLiteral("typeChip_live")},
    {QStringLiteral("sortMenu")},
    {QStringLiteral("searchField")},
    {QStringLiteral("clearSearchButton")},
    {QStringLiteral("accountProfileMenu")},
    {QStringLiteral("minimizeButton")},
    {QStringLiteral("maximizeButton")},
    {QStringLiteral("closeButton")},
};
const QList<Control> popularControls{
    {QStringLiteral("popularBackButton")},         {QStringLiteral("popularTitle"), false},
    {QStringLiteral("popularProfilePill"), false}, {QStringLiteral("popularMinimizeButton")},
    {QStringLiteral("popularMaximizeButton")},     {QStringLiteral("popularCloseButton")},
};
const QList<Control> playerControls{
    {QStringLiteral("backButton")},
    {QStringLiteral("playerTitle"), false},
    {QStringLiteral("playerSubtitle"), false},
    {QStringLiteral("minimizeButton")},
    {QStringLiteral("maximizeButton")},
    {QStringLiteral("closeButton")},
};

void addWidths()
{
    QTest::addColumn<int>("width");
    for (const int width : {800, 900, 1024, 1280, 1920})
        QTest::newRow(qPrintable(QString::number(width))) << width;
}

// Resizes the window and the scene's root, which does not follow it by
// itself, and waits for a frame of the new layout.
bool resizeTo(QQuickWindow *window, QQuickItem *root, int width)
{
    window->resize(width, 450);
    root->setSize(QSizeF(width, 450));
    return test::spinUntil([&] { return window->contentItem()->width() == width; }, 5000)
        && test::waitForFrame(window) && test::waitForFrame(window);
}

} // namespace

class TestTitleBars : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::FakeWindowService> m_window;
    std::unique_ptr<test::HomeScene> m_home;

    QQuickItem *shown(const QString &name) const { return m_home->findInWindow(name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        // The program maximises its window once it has drawn its first frame.
        m_window = std::make_unique<test::FakeWindowService>();
        m_window->state.maximized = true;
        platform::WindowService::setInstance(m_window.get());

        auto session = test::signedInSession(seed::largeLogin, seed::largePassword);
        QVERIFY(session);
        QVERIFY(session->selectedProfile);
        session->selectedProfile->name = longProfileName;
        m_home = std::make_unique<test::HomeScene>();
        QVERIFY(m_home->load(*session, QSize(800, 450)));
        QVERIFY(m_home->waitForCatalog());
        // Every type with a count of four digits, the widest the stand-in has.
        QVERIFY(m_home->catalog()->movieCount() >= 1000);
    }
    void cleanupTestCase()
    {
        m_home.reset();
        platform::WindowService::setInstance(nullptr);
        m_window.reset();
        m_standin.reset();
    }

    // Before any press the maximise buttons read "Maximizar" with one square,
    // though the window is maximised.
    void maximiseStartsOff_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("openPopular");
        QTest::newRow("home") << QStringLiteral("maximizeButton") << false;
        QTest::newRow("popular") << QStringLiteral("popularMaximizeButton") << true;
    }
    void maximiseStartsOff()
    {
        QFETCH(QString, button);
        QFETCH(bool, openPopular);

        if (openPopular) {
            m_home->screen()->openPopular();
            QVERIFY(m_home->waitFor(QStringLiteral("popularTitleBar")));
        }
        QQuickItem *maximize = shown(button);
        QVERIFY(maximize);
        QCOMPARE(maximize->property("tooltip").toString(), QStringLiteral("Maximizar"));
        QCOMPARE(maximize->property("iconName").toString(), QStringLiteral("crop_square"));

        // The first press restores the maximised window; the flag stays off.
        m_window->calls.clear();
        test::clickOn(m_home->window(), maximize);
        QCOMPARE(m_window->actions(), QStringList{QStringLiteral("unmaximize")});
        QCOMPARE(maximize->property("tooltip").toString(), QStringLiteral("Maximizar"));
        // The second maximises it.
        test::clickOn(m_home->window(), maximize);
        QCOMPARE(m_window->actions(),
                 (QStringList{QStringLiteral("unmaximize"), QStringLiteral("maximize")}));
        QCOMPARE(maximize->property("tooltip").toString(), QStringLiteral("Restaurar"));
        QCOMPARE(maximize->property("iconName").toString(), QStringLiteral("filter_none"));

        if (openPopular) {
            m_home->navigator()->pop();
            QVERIFY(test::spinUntil([&] { return m_home->navigator()->depth() == 1; }, 5000));
        }
    }

    void homeBar_data() { addWidths(); }
    void homeBar()
    {
        QFETCH(int, width);
        if (m_home->navigator()->depth() > 1) {
            m_home->navigator()->pop();
            QVERIFY(test::spinUntil([&] { return m_home->navigator()->depth() == 1; }, 5000));
        }
        // With a search, so that its clear button shows too.
        QQuickItem *search = shown(QStringLiteral("searchField"));
        QVERIFY(search);
        m_home->scene().type(search, QStringLiteral("a"));
        QVERIFY(resizeTo(m_home->window(), m_home->root(), width));
        const QStringList faults = faultsOf(m_home->window(), shown(QStringLiteral("homeTitleBar")),
                                            homeControls);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void popularBar_data() { addWidths(); }
    void popularBar()
    {
        QFETCH(int, width);
        if (m_home->navigator()->depth() == 1) {
            m_home->screen()->openPopular();
            QVERIFY(m_home->waitFor(QStringLiteral("popularTitleBar")));
        }
        QVERIFY(resizeTo(m_home->window(), m_home->root(), width));
        const QStringList faults = faultsOf(m_home->window(), shown(QStringLiteral("popularTitleBar")),
                                            popularControls);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void playerBar_data() { addWidths(); }
    void playerBar()
    {
        QFETCH(int, width);
        test::QmlScene scene;
        const QString title = QStringLiteral("Um titulo longo o bastante para nao caber em nenhuma janela, "
                                             "com o nome do episodio e mais um pouco");
        QVERIFY(scene.load(QStringLiteral(R"(
            Rectangle {
                color: "black"
                PlayerTitleBar {
                    objectName: "playerTitleBar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    controller: QtObject {
                        readonly property QtObject session: QtObject { property bool maximized: false }
                        property string itemTitle: "%1"
                        property string displayTitle: "T01 E01 - %1"
                        function closePlayer() {}
                        function minimize() {}
                        function toggleMaximize() {}
                    }
                }
            })")
                               .arg(title),
                           QSize(width, 450)));
        QVERIFY(test::waitForFrame(scene.window()));
        const QStringList faults = faultsOf(scene.window(), scene.find(u"playerTitleBar"), playerControls);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(TestTitleBars)
#include "tst_title_bars.moc"
