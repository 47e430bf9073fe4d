#include "support/TitleScene.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/person/PersonDetailScreenController.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QTest>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {
// "Operacao em Alerta": its first two details come without the cast (the
// first is read to open the page as the home would).
constexpr qint64 stillEnrichingSeries = 305;
} // namespace

// The title page's cast and similar rows and the person page in a real
// window against the stand-in, driven with the mouse: a cast card opens the
// person page, one of its library titles opens a title page over it, and
// "Inicio" goes back to the home; a similar title replaces the page; the
// similar row's arrows stop at its ends; scrolled, no heading passes under
// the floating buttons; a person page that cannot load still has its way
// back; Escape closes the person page.
class TestPersonJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    std::optional<AuthSessionModel> m_session;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    QList<QQuickItem *> findAll(const QString &name) const { return m_scene->findAll(name); }
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return test::spinUntil([&] { return find(name) != nullptr; }, timeoutMs)
            && test::waitForFrame(window());
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    QQuickItem *topItem() const
    {
        NavigatorRoute *top = navigator()->currentRoute();
        return top ? top->item() : nullptr;
    }
    PersonDetailScreenController *personPage() const
    {
        QQuickItem *item = topItem();
        return item && item->objectName() == QLatin1String("personDetailView")
            ? item->findChild<PersonDetailScreenController *>()
            : nullptr;
    }
    bool openTitle(qint64 itemId)
    {
        const auto item = test::catalogItemOf(*m_session, itemId);
        if (!item)
            return false;
        m_scene->screen()->openTitle(*item);
        return waitFor(QStringLiteral("heroInfo"));
    }
    // Scrolls the flickable `scrollerName` so that `item` is in view.
    void bringIntoView(QQuickItem *item, const QString &scrollerName = QStringLiteral("detailScroller"))
    {
        QQuickItem *scroller = find(scrollerName);
        QVERIFY(scroller);
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        scroller->setProperty("contentY", std::clamp(y - 80, 0.0, std::max(0.0, end)));
        QVERIFY(test::waitForFrame(window()));
    }
    QQuickItem *firstCard(const QString &name) const
    {
        for (QQuickItem *card : findAll(name)) {
            if (card->property("index").toInt() == 0)
                return card;
        }
        return nullptr;
    }
    QObject *listOf(QQuickItem *row) const { return row->property("list").value<QObject *>(); }
    // What of `item` is drawn: its rectangle in the window as every clipping
    // item above it cuts it.
    static QRectF drawnRect(const QQuickItem *item)
    {
        QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (up->clip())
                rect &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        }
        return rect;
    }
    // Scrolls the flickable `scrollerName` from its top to its end in small
    // steps and tells where a heading named `headingName` is drawn under one
    // of the page's floating buttons; empty when none ever is.
    QString headingUnderTheButtons(const QString &scrollerName, const QString &headingName,
                                   const QStringList &buttonNames)
    {
        QQuickItem *scroller = find(scrollerName);
        if (!scroller)
            return QStringLiteral("no ") + scrollerName;
        QList<QRectF> buttons;
        for (const QString &name : buttonNames) {
            QQuickItem *button = find(name);
            if (!button)
                return QStringLiteral("no ") + name;
            buttons << drawnRect(button);
        }
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        if (end < 200)
            return QStringLiteral("the page hardly scrolls");
        int headingsSeen = 0;
        for (qreal y = 0;; y += 6) {
            scroller->setProperty("contentY", std::min(y, end));
            for (QQuickItem *heading : findAll(headingName)) {
                const QRectF drawn = drawnRect(heading);
                if (!heading->isVisible() || drawn.isEmpty())
                    continue;
                ++headingsSeen;
                for (qsizetype i = 0; i < buttons.size(); ++i) {
                    if (drawn.intersects(buttons.at(i)))
                        return QStringLiteral("\"%1\" under %2 at %3 px")
                            .arg(heading->property("text").toString(), buttonNames.at(i))
                            .arg(y);
                }
            }
            if (y >= end)
                break;
        }
        scroller->setProperty("contentY", 0);
        return headingsSeen > 0 ? QString() : QStringLiteral("no heading seen");
    }

    // Whether a wheel turned over the band of the way back, away from its
    // buttons, scrolls the page named `scrollerName` down.
    bool bandWheelScrolls(const QString &scrollerName, const QString &buttonName)
    {
        QQuickItem *scroller = find(scrollerName);
        QQuickItem *button = find(buttonName);
        if (!scroller || !button)
            return false;
        scroller->setProperty("contentY", 0);
        const QPointF at(window()->width() / 2.0, drawnRect(button).center().y());
        QWheelEvent wheel(at, window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &wheel);
        const bool scrolled = test::spinUntil([&] { return scroller->property("contentY").toReal() > 0; }, 2000);
        scroller->setProperty("contentY", 0);
        return scrolled;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::Standin standin;
        QVERIFY2(standin.isRunning(), qPrintable(standin.errorString()));
    }
    void init()
    {
        m_scene.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
        m_scene = std::make_unique<test::HomeScene>();
        QVERIFY(m_scene->load(*m_session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
    }
    void cleanup()
    {
        m_scene.reset();
        m_standin.reset();
    }

    void castMemberThenLibraryTitleThenHome()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QVERIFY(waitFor(QStringLiteral("personCard")));
        QQuickItem *card = firstCard(QStringLiteral("personCard"));
        QVERIFY(card);
        const QString name = card->property("name").toString();
        bringIntoView(card);
        click(card);

        QVERIFY(test::spinUntil([&] {
            return personPage() && personPage()->displayState() == PersonDetailScreenController::Loaded;
        }));
        QCOMPARE(navigator()->depth(), 3);
        PersonDetailScreenController *person = personPage();
        QCOMPARE(person->name(), name);
        QCOMPARE(person->departmentLabel(), QStringLiteral("Atuacao"));
        QVERIFY(person->localCredits()->count() >= 1);
        QVERIFY(waitFor(QStringLiteral("creditCard")));

        // A title of "Na sua biblioteca": its page over the person page.
        QQuickItem *credit = firstCard(QStringLiteral("creditCard"));
        QVERIFY(credit);
        QVERIFY(credit->property("tappable").toBool());
        const QString creditTitle = credit->property("title").toString();
        bringIntoView(credit, QStringLiteral("personScroller"));
        click(credit);
        QVERIFY(test::spinUntil([&] {
            CatalogDetailScreenController *page = test::topTitleController(*m_scene);
            return page && page->displayState() == CatalogDetailScreenController::Loaded;
        }));
        QCOMPARE(navigator()->depth(), 4);
        QVERIFY(waitFor(QStringLiteral("detailHomeButton")));

        // "Inicio": back to the home, every page above it closed with none.
        QSignalSpy personClosed(navigator()->routeAt(2), &NavigatorRoute::completed);
        click(find(QStringLiteral("detailHomeButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
        QCOMPARE(personClosed.count(), 1);
        QVERIFY(!personClosed.first().first().isValid());
        Q_UNUSED(creditTitle);
    }

    void similarTitleReplacesThePage()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QVERIFY(waitFor(QStringLiteral("similarCard")));
        QSignalSpy firstClosed(navigator()->currentRoute(), &NavigatorRoute::completed);
        QQuickItem *card = firstCard(QStringLiteral("similarCard"));
        QVERIFY(card);
        const QString similarTitle = card->property("title").toString();
        bringIntoView(card);
        click(card);
        QVERIFY(test::spinUntil([&] {
            CatalogDetailScreenController *page = test::topTitleController(*m_scene);
            return page && page->displayState() == CatalogDetailScreenController::Loaded
                && page->itemValue().value<CatalogItemModel>().id != ids::movieWithThreeGroups;
        }));
        QCOMPARE(navigator()->depth(), 2);
        QCOMPARE(firstClosed.count(), 1);
        QVERIFY(!firstClosed.first().first().isValid());
        QCOMPARE(test::topTitleController(*m_scene)->itemValue().value<CatalogItemModel>().title,
                 similarTitle);

        // "Voltar" leaves the new page to the home, not to the first page.
        QVERIFY(waitFor(QStringLiteral("detailBackButton")));
        click(find(QStringLiteral("detailBackButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
    }

    // The arrows show on hover with more than three cards and a press at
    // either end leaves the row there.
    void similarRowArrowsStopAtTheEnds()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QVERIFY(waitFor(QStringLiteral("similarCard")));
        QQuickItem *row = find(QStringLiteral("similarRow"));
        QVERIFY(row);
        bringIntoView(row);
        QObject *list = listOf(row);
        QVERIFY(list->property("count").toInt() > 3);
        QQuickItem *right = test::itemsNamed(row, QStringLiteral("sectionArrowRight")).value(0);
        QQuickItem *left = test::itemsNamed(row, QStringLiteral("sectionArrowLeft")).value(0);
        QVERIFY(right && left);
        hover(row);
        QVERIFY(test::spinUntil([&] { return right->opacity() == 1; }, 3000));

        const auto offset = [&] {
            return list->property("contentX").toReal() - list->property("originX").toReal();
        };
        const auto extent = [&] {
            return list->property("contentWidth").toReal() - list->property("width").toReal();
        };
        QVERIFY(extent() > 0);
        for (int i = 0; i < 30 && offset() < extent() - 0.5; ++i) {
            click(right);
            QVERIFY(test::spinUntil([&] { return !list->property("moving").toBool(); }));
            QVERIFY(test::waitForQuiet(window(), 300, 5000));
        }
        QCOMPARE(offset(), extent());
        click(right);
        QVERIFY(test::waitForQuiet(window(), 400, 5000));
        QCOMPARE(offset(), extent());

        for (int i = 0; i < 30 && offset() > 0.5; ++i) {
            click(left);
            QVERIFY(test::waitForQuiet(window(), 300, 5000));
        }
        QCOMPARE(offset(), 0.0);
        click(left);
        QVERIFY(test::waitForQuiet(window(), 400, 5000));
        QCOMPARE(offset(), 0.0);
    }

    // A title whose cast is not known yet: the heading over eight
    // placeholders and the note below.
    void castRowWithoutCast()
    {
        const auto item = test::catalogItemOf(*m_session, stillEnrichingSeries);
        QVERIFY(item);
        // The page's first reading answers at once; the refresh it schedules
        // while the enrichment runs is held past the test, so the page stays
        // as first read however slow the machine.
        const QString detailFile = QStringLiteral("catalog_service_v1.php");
        const QString detailEndpoint = QStringLiteral("player_catalog_detalhe");
        QVERIFY(m_standin->setFault({.file = detailFile, .endpoint = detailEndpoint, .times = 1}));
        QVERIFY(m_standin->setFault(
            {.file = detailFile, .endpoint = detailEndpoint, .delayMs = 600000, .times = 1}));
        m_scene->screen()->openTitle(*item);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        CatalogDetailScreenController *page = test::topTitleController(*m_scene);
        QVERIFY(page);
        QCOMPARE(page->people()->count(), 0);
        QQuickItem *row = find(QStringLiteral("peopleRow"));
        QVERIFY(row);
        QCOMPARE(test::itemsNamed(row, QStringLiteral("skeletonCard")).size(), 8);
        QQuickItem *note = test::itemsNamed(row, QStringLiteral("sectionEmptyNote")).value(0);
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->property("text").toString(),
                 QStringLiteral("Metadados de elenco ainda nao disponiveis."));
        QCOMPARE(test::itemsNamed(row, QStringLiteral("sectionTitle")).value(0)->property("text").toString(),
                 QStringLiteral("Elenco e equipe tecnica"));
    }

    // Scrolled, the carousels' headings of the title page and of the person
    // page never pass under the floating "Voltar" and "Inicio".
    void floatingButtonsStayClearOfTheHeadings()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QVERIFY(waitFor(QStringLiteral("similarCard")));
        const QString titleFault = headingUnderTheButtons(
            QStringLiteral("detailScroller"), QStringLiteral("sectionTitle"),
            {QStringLiteral("detailBackButton"), QStringLiteral("detailHomeButton")});
        QVERIFY2(titleFault.isEmpty(), qPrintable(QStringLiteral("title page: ") + titleFault));
        QVERIFY(bandWheelScrolls(QStringLiteral("detailScroller"), QStringLiteral("detailBackButton")));

        QQuickItem *card = firstCard(QStringLiteral("personCard"));
        QVERIFY(card);
        bringIntoView(card);
        click(card);
        QVERIFY(test::spinUntil([&] {
            return personPage() && personPage()->displayState() == PersonDetailScreenController::Loaded;
        }));
        QVERIFY(waitFor(QStringLiteral("creditsTitle")));
        const QString personFault = headingUnderTheButtons(
            QStringLiteral("personScroller"), QStringLiteral("creditsTitle"),
            {QStringLiteral("personBackButton"), QStringLiteral("personHomeButton")});
        QVERIFY2(personFault.isEmpty(), qPrintable(QStringLiteral("person page: ") + personFault));
        QVERIFY(bandWheelScrolls(QStringLiteral("personScroller"), QStringLiteral("personBackButton")));
    }

    // A person page that cannot load keeps "Voltar" (and Escape).
    void failedPersonPageHasAWayBack()
    {
        QVERIFY(openTitle(ids::movieWithThreeGroups));
        QVERIFY(waitFor(QStringLiteral("personCard")));
        QVERIFY(m_standin->setFault({.file = QStringLiteral("person_service_v1.php"),
                                     .endpoint = QStringLiteral("player_person_detalhe"),
                                     .status = 500}));
        QQuickItem *card = firstCard(QStringLiteral("personCard"));
        bringIntoView(card);
        click(card);
        QVERIFY(test::spinUntil([&] {
            return personPage()
                && personPage()->displayState() == PersonDetailScreenController::ConnectionFailed;
        }));
        QVERIFY(waitFor(QStringLiteral("personConnectionError")));
        QVERIFY(!personPage()->errorMessage().isEmpty());
        QVERIFY(waitFor(QStringLiteral("personBackButton")));
        click(find(QStringLiteral("personBackButton")));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 2 && test::topTitlePage(*m_scene); }));

        // Escape closes a loaded person page too.
        m_standin->reset();
        QVERIFY(waitFor(QStringLiteral("personCard")));
        click(firstCard(QStringLiteral("personCard")));
        QVERIFY(test::spinUntil([&] {
            return personPage() && personPage()->displayState() == PersonDetailScreenController::Loaded;
        }));
        QVERIFY(test::waitForFrame(window()));
        m_scene->key(Qt::Key_Escape);
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 2; }));
    }
};

QTEST_MAIN(TestPersonJourney)
#include "tst_person_journey.moc"
