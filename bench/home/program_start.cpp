// The program's own start-up (runApplication), started by bench_home in a
// fresh process against the bench's stand-in, with a session stored in the
// data folder the bench names (APPDATA, XDG_DATA_HOME). Nothing of the
// program is changed: a watcher made as the application object is
// constructed follows the window and its items from outside (item names,
// the controllers' signals, QQuickWindow's frame signals) and the program's
// own log lines (telvora.media, telvora.app), and reports what it sees on
// stdout (ChildReport.h).
//
// Modes (TELVORA_BENCH_MODE):
//   launch  reports the start-up's milestones up to the first home card (the
//           catalog grid's or the continue-watching row's) whose poster is
//           drawn (its Image Ready, then a frame swapped),
//           then quits;
//   memory  after that, reports the peak RSS with the first page, asks the
//           home's catalog for further pages until it
//           holds TELVORA_BENCH_ITEMS titles, lets the posters of the cards
//           in view come in, and reports the peak RSS (VmHWM).

#include "ChildReport.h"

#include "app/StartUp.h"
#include "app/navigator/Navigator.h"
#include "controller/gate/AuthController.h"
#include "controller/catalog/CatalogController.h"
#include "controller/home/HomeController.h"
#include "controller/gate/SessionGateController.h"
#include "controller/home/HomeScreenController.h"
#include "core/AppConfig.h"
#include "platform/TokenProtector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>

using namespace telvora;

namespace {

// In the memory mode each milestone also reports the RSS at that moment
// ("rss@<milestone>"), to show what the peak is made of.
bool rssTrail = false;

void milestone(const QString &what)
{
    bench::reportMilestone(bench::msSinceStart(bench::monotonicNs()), what);
    if (rssTrail) {
        const QByteArray key = "rss@" + what.toUtf8().replace(' ', '_');
        bench::reportValue(key.constData(), QString::number(bench::statusKb("VmRSS")));
    }
}

// The program's log lines that mark a step of the start-up; everything else
// of warning level and above goes on to stderr as usual.
QtMessageHandler previousHandler = nullptr;
// Set once the root screen is loaded: the first frame synchronised after it
// is the root's first frame (the window's very first shows only the page
// colour, drawn before the root loads).
std::atomic<bool> rootLoaded{false};

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("telvora.media") && message.startsWith(QLatin1String("libmpv loaded")))
        milestone(QStringLiteral("libmpv loaded"));
    else if (category == QLatin1String("telvora.app") && message == QLatin1String("window prepared"))
        milestone(QStringLiteral("window prepared"));
    else if (category == QLatin1String("telvora.app") && message == QLatin1String("root screen loaded")) {
        milestone(QStringLiteral("root screen loaded"));
        rootLoaded = true;
    }
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

// The items under `root` (itself included) whose object name `matches`.
QList<QQuickItem *> itemsWhere(QQuickItem *root, const std::function<bool(const QString &)> &matches)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> queue{root};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (matches(item->objectName()))
            found << item;
        queue += item->childItems();
    }
    return found;
}

QList<QQuickItem *> itemsNamed(QQuickItem *root, QStringView name)
{
    return itemsWhere(root, [name](const QString &objectName) { return objectName == name; });
}

// The home's poster cards: the catalog grid's and the continue-watching
// row's ("continueWatchingCard<index>"). In a 1280x720 window the grid starts
// below the banner and the row, so the first card in view may be either.
QList<QQuickItem *> homeCards(QQuickItem *root)
{
    return itemsWhere(root, [](const QString &name) {
        return name == QLatin1String("catalogCard") || name.startsWith(QLatin1String("continueWatchingCard"));
    });
}

QQuickItem *childNamed(QQuickItem *under, QStringView name)
{
    const QList<QQuickItem *> found = itemsNamed(under, name);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs a function when a signal known only by its meta-method (a QML
// type's property notification) is emitted.
class SignalRelay : public QObject
{
    Q_OBJECT

public:
    SignalRelay(std::function<void()> fn, QObject *parent)
        : QObject(parent)
        , m_fn(std::move(fn))
    {
    }

public Q_SLOTS:
    void fire() { m_fn(); }

private:
    std::function<void()> m_fn;
};

class StartWatch : public QObject
{
public:
    StartWatch(bool memory, int itemTarget, QObject *parent)
        : QObject(parent)
        , m_memory(memory)
        , m_itemTarget(itemTarget)
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &StartWatch::check);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_window) {
            if (auto *window = qobject_cast<QQuickWindow *>(watched))
                hook(window);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void hook(QQuickWindow *window)
    {
        m_window = window;
        QCoreApplication::instance()->removeEventFilter(this);
        // Both come from the render thread (or the UI thread under the
        // basic render loop); the UI thread is blocked during a sync.
        connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                if (m_posterReady.load() && !m_syncAfterReady.load())
                    m_syncAfterReady = true;
                if (rootLoaded.load() && !m_syncAfterRoot.load())
                    m_syncAfterRoot = true;
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                const qint64 now = bench::monotonicNs();
                m_lastSwapNs = now;
                if (!m_firstSwap.exchange(true))
                    bench::reportMilestone(bench::msSinceStart(now), QStringLiteral("first frame"));
                else if (!m_painted.load())
                    bench::reportMilestone(bench::msSinceStart(now), QStringLiteral("frame"));
                if (m_syncAfterRoot.load() && !m_rootSwapped.exchange(true))
                    bench::reportMilestone(bench::msSinceStart(now), QStringLiteral("root's first frame"));
                if (m_syncAfterReady.load() && !m_painted.exchange(true)) {
                    bench::reportMilestone(bench::msSinceStart(now), QStringLiteral("first card painted"));
                    QMetaObject::invokeMethod(this, &StartWatch::cardPainted, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
        // Emitted on the UI thread before each frame's polish and sync.
        connect(window, &QQuickWindow::afterAnimating, this, &StartWatch::check);
        m_poll.start();
        // A run that never gets there still ends, and says so.
        QTimer::singleShot(170000, this, [this] { fail(QStringLiteral("not done in 170 s")); });
    }

    void check()
    {
        if (!m_window || !m_window->contentItem())
            return;
        QQuickItem *content = m_window->contentItem();
        if (!m_gate) {
            if (QQuickItem *view = childNamed(content, u"sessionGateView"))
                watchGate(view->findChild<SessionGateController *>());
        }
        if (!m_screen) {
            if (QQuickItem *home = childNamed(content, u"homeView"))
                watchHome(home->findChild<HomeScreenController *>(QStringLiteral("homeScreenController")));
        }
        if (m_screen && !m_painted.load()) {
            for (QQuickItem *card : homeCards(content))
                watchCard(card);
        }
    }

    void watchGate(SessionGateController *gate)
    {
        if (!gate)
            return;
        m_gate = gate;
        milestone(QStringLiteral("gate found"));
        const auto state = [this] {
            const QString step = m_gate->validationStepName();
            const QString screen = QString::fromLatin1(
                QMetaEnum::fromType<SessionGateController::Screen>().valueToKey(int(m_gate->screen())));
            if (step != m_lastStep)
                milestone(QStringLiteral("gate step ") + step);
            if (screen != m_lastScreen)
                milestone(QStringLiteral("gate screen ") + screen);
            m_lastStep = step;
            m_lastScreen = screen;
        };
        state();
        connect(gate, &SessionGateController::stateChanged, this, state);
        AuthController *auth = gate->auth();
        connect(auth, &AuthController::isLoadingChanged, this, [this, auth] {
            milestone(auth->isLoading() ? QStringLiteral("auth starts (%1)").arg(m_gate->validationStepName())
                                        : QStringLiteral("auth ends"));
        });
        if (auth->isLoading())
            milestone(QStringLiteral("auth starts (%1)").arg(gate->validationStepName()));
    }

    void watchHome(HomeScreenController *screen)
    {
        if (!screen)
            return;
        m_screen = screen;
        milestone(QStringLiteral("home built"));
        CatalogController *catalog = screen->catalog();
        const auto categories = [this, catalog] {
            milestone(catalog->isLoadingCategories() ? QStringLiteral("catalog categories start")
                                                     : QStringLiteral("catalog categories end"));
        };
        const auto items = [this, catalog] {
            milestone(catalog->isLoadingItems()
                          ? QStringLiteral("catalog first page start")
                          : QStringLiteral("catalog first page end (%1 items)").arg(catalog->items().size()));
        };
        connect(catalog, &CatalogController::isLoadingCategoriesChanged, this, categories);
        connect(catalog, &CatalogController::isLoadingItemsChanged, this, items);
        if (catalog->isLoadingCategories())
            categories();
        if (catalog->isLoadingItems())
            items();
    }

    bool onScreen(QQuickItem *item) const
    {
        if (!item->isVisible())
            return false;
        for (const QQuickItem *i = item; i; i = i->parentItem()) {
            if (i->opacity() <= 0)
                return false;
        }
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return rect.intersects(QRectF(0, 0, m_window->width(), m_window->height()));
    }

    // Follows a card's poster: the cache lookup (Ready: the file is on disk)
    // and the decode (the Image's status), the first of each reported.
    void watchCard(QQuickItem *card)
    {
        if (m_cards.contains(card))
            return;
        QQuickItem *poster = childNamed(card, u"poster");
        QQuickItem *image = poster ? childNamed(poster, u"image") : nullptr;
        QObject *lookup = poster ? poster->findChild<QObject *>(QStringLiteral("lookup")) : nullptr;
        if (!image || !lookup)
            return;
        m_cards.insert(card);
        if (!m_cardSeen) {
            m_cardSeen = true;
            milestone(QStringLiteral("first card created"));
        }
        QPointer<QQuickItem> watchedCard(card);
        const auto lookupChanged = [this, lookup] {
            const int status = lookup->property("status").toInt();
            if (status == 1 && !m_lookupStarted) { // Loading
                m_lookupStarted = true;
                milestone(QStringLiteral("first poster lookup starts"));
            } else if (status == 2 && !m_lookupReady) { // Ready
                m_lookupReady = true;
                milestone(QStringLiteral("first poster in the cache"));
            }
        };
        const auto imageChanged = [this, image, watchedCard] {
            const int status = image->property("status").toInt();
            if (status == 2 && !m_decodeStarted) { // Loading
                m_decodeStarted = true;
                milestone(QStringLiteral("first poster decode starts"));
            } else if (status == 1 && watchedCard && onScreen(watchedCard)
                       && !m_posterReady.load()) { // Ready
                // Its `visible` follows the status in the same change, so
                // the next sync takes the picture.
                milestone(QStringLiteral("first poster Ready"));
                m_posterReady = true;
                m_window->update();
            }
        };
        const QMetaObject *lookupMeta = lookup->metaObject();
        const QMetaMethod lookupSignal =
            lookupMeta->property(lookupMeta->indexOfProperty("status")).notifySignal();
        const QMetaObject *imageMeta = image->metaObject();
        const QMetaMethod imageSignal =
            imageMeta->property(imageMeta->indexOfProperty("status")).notifySignal();
        connectNotify(lookup, lookupSignal, lookupChanged);
        connectNotify(image, imageSignal, imageChanged);
        lookupChanged();
        imageChanged();
    }

    // Calls `fn` on every emission of `signal` of `sender`; the relay lives
    // as long as the sender.
    static void connectNotify(QObject *sender, const QMetaMethod &signal, std::function<void()> fn)
    {
        auto *relay = new SignalRelay(std::move(fn), sender);
        const QMetaObject *meta = relay->metaObject();
        QObject::connect(sender, signal, relay, meta->method(meta->indexOfSlot("fire()")));
    }

    void cardPainted()
    {
        m_poll.stop();
        if (!m_memory) {
            QCoreApplication::quit();
            return;
        }
        // The home with its first page: the peak so far.
        bench::reportValue("firstPagePeakRssKb", QString::number(bench::statusKb("VmHWM")));
        milestone(QStringLiteral("loading more"));
        CatalogController *catalog = m_screen->catalog();
        connect(catalog, &CatalogController::isLoadingMoreChanged, this, &StartWatch::loadToTarget);
        loadToTarget();
    }

    void loadToTarget()
    {
        if (m_loaded || !m_screen)
            return;
        CatalogController *catalog = m_screen->catalog();
        if (catalog->isLoadingMore() || catalog->isLoadingItems())
            return;
        if (catalog->hasError()) {
            fail(QStringLiteral("a page failed: ") + catalog->errorMessage());
            return;
        }
        const qsizetype count = catalog->items().size();
        if (count >= m_itemTarget) {
            m_loaded = true;
            milestone(QStringLiteral("%1 items loaded").arg(count));
            settleThenMeasure();
            return;
        }
        if (!catalog->hasMore()) {
            fail(QStringLiteral("the catalog ended at %1 items").arg(count));
            return;
        }
        m_screen->home()->requestLoadMore();
    }

    // The posters of the cards in view are in (or failed) and no frame has
    // been drawn for 300 ms: the peak of the home at rest with its items.
    void settleThenMeasure()
    {
        auto *timer = new QTimer(this);
        auto *waited = new QElapsedTimer;
        waited->start();
        connect(timer, &QTimer::timeout, this, [this, timer, waited] {
            bool postersIn = true;
            int cards = 0;
            for (QQuickItem *card : itemsNamed(m_window->contentItem(), u"catalogCard")) {
                ++cards;
                if (!onScreen(card))
                    continue;
                QQuickItem *image = childNamed(card, u"image");
                const int status = image ? image->property("status").toInt() : 0;
                // Ready or Error; a failed lookup leaves the placeholder.
                const QQuickItem *shimmer = childNamed(card, u"shimmer");
                if (status != 1 && status != 3 && shimmer)
                    postersIn = false;
            }
            const bool quiet = bench::monotonicNs() - m_lastSwapNs.load() > 300 * 1000000LL;
            if (!(postersIn && quiet) && waited->elapsed() < 30000)
                return;
            timer->stop();
            delete waited;
            milestone(QStringLiteral("settled"));
            bench::reportValue("items", QString::number(m_screen->catalog()->items().size()));
            bench::reportValue("cards", QString::number(cards));
            bench::reportValue("postersIn", postersIn ? QStringLiteral("yes") : QStringLiteral("no"));
            bench::reportValue("window",
                               QStringLiteral("%1x%2").arg(m_window->width()).arg(m_window->height()));
            bench::reportValue("peakRssKb", QString::number(bench::statusKb("VmHWM")));
            bench::reportValue("rssKb", QString::number(bench::statusKb("VmRSS")));
            QCoreApplication::quit();
        });
        timer->start(50);
    }

    void fail(const QString &why)
    {
        bench::reportFailure(why);
        QCoreApplication::exit(3);
    }

    const bool m_memory;
    const int m_itemTarget;
    QPointer<QQuickWindow> m_window;
    QTimer m_poll;
    QPointer<SessionGateController> m_gate;
    QPointer<HomeScreenController> m_screen;
    QString m_lastStep;
    QString m_lastScreen;
    QSet<QQuickItem *> m_cards;
    bool m_cardSeen = false;
    bool m_lookupStarted = false;
    bool m_lookupReady = false;
    bool m_decodeStarted = false;
    bool m_loaded = false;
    std::atomic<bool> m_posterReady{false};
    std::atomic<bool> m_syncAfterReady{false};
    std::atomic<bool> m_painted{false};
    std::atomic<bool> m_firstSwap{false};
    std::atomic<bool> m_syncAfterRoot{false};
    std::atomic<bool> m_rootSwapped{false};
    std::atomic<qint64> m_lastSwapNs{0};
};

void watchStart()
{
    milestone(QStringLiteral("application"));
    QCoreApplication *app = QCoreApplication::instance();
    const bool memory = qEnvironmentVariable(bench::modeVariable) == QLatin1String("memory");
    auto *watch = new StartWatch(memory, qEnvironmentVariableIntValue(bench::itemsVariable), app);
    app->installEventFilter(watch);
}

} // namespace

int main(int argc, char **argv)
{
    rssTrail = qEnvironmentVariable(bench::modeVariable) == QLatin1String("memory");
    milestone(QStringLiteral("main"));
    const QString backend = qEnvironmentVariable(bench::backendVariable);
    if (backend.isEmpty()) {
        bench::reportFailure(QStringLiteral("TELVORA_BENCH_BACKEND is not set"));
        return 2;
    }
    // As the stand-in's launcher in tests/support points a test at it.
    AppConfig config = AppConfig::current();
    config.backendBaseUrl = backend;
    config.updateBaseUrl = backend;
    config.avatarBaseUrl = backend + QStringLiteral("/avatars/");
    config.demoImageBaseUrl = backend + QStringLiteral("/t/p");
    AppConfig::setCurrent(config);
    // The bench stored the session with the key in the key file, as the
    // tests do; no keyring under the virtual display.
    platform::TokenProtector::setKeyringEnabled(false);

    QLoggingCategory::setFilterRules(QStringLiteral("telvora.app.debug=true\ntelvora.media.debug=true"));
    previousHandler = qInstallMessageHandler(logHandler);
    qAddPreRoutine(watchStart);
    return runApplication(argc, argv);
}

#include "program_start.moc"
