#include "support/HomeScene.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/trakt/TraktViewController.h"
#include "support/FakeClock.h"
#include "support/Standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

// The Trakt overlay in a real window over the home, against the stand-in,
// driven with the mouse and keys as a user of the demo account's first
// profile: closing it, the link by device code (confirmed too early, then
// for real, with the activation page opened from its link), the import, the
// review paged and sent row by row and by page (the stand-in's record of
// sends checked), the last page emptied, a second row sent while the first
// one's reload runs (the rows staying under the pointer), and the unlink.
// Each function
// opens a new home and overlay; the stand-in's profile carries over from
// one to the next.
class TestTraktJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::FakeClock> m_clock;
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    QList<QUrl> m_opened; // what the overlay asked the browser to open

    const QString m_username = QStringLiteral("maria_assiste");

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    bool waitFor(const QString &name) const { return m_scene->waitFor(name); }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void restPointer() const { QTest::mouseMove(window(), QPoint(2, 2)); }

    TraktViewController *trakt() const
    {
        QQuickItem *view = find(QStringLiteral("traktView"));
        return view ? view->findChild<TraktViewController *>(QStringLiteral("traktController")) : nullptr;
    }
    // The shown page has been read after the last change and nothing loads.
    bool waitForCurrentPage() const
    {
        return test::spinUntil(
                   [&] { return !trakt()->review()->loadingReview() && trakt()->review()->pageCurrent(); })
            && test::waitForFrame(window());
    }

    // Scrolls the overlay's list until `item` is wholly in view.
    QQuickItem *inView(QQuickItem *item) const
    {
        QQuickItem *list = find(QStringLiteral("traktList"));
        if (!item || !list)
            return item;
        auto *content = list->property("contentItem").value<QQuickItem *>();
        const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        qreal y = list->property("contentY").toReal();
        if (rect.top() < y)
            y = rect.top() - 12;
        else if (rect.bottom() > y + list->height())
            y = rect.bottom() - list->height() + 12;
        list->setProperty("contentY", qMax(0.0, y));
        test::waitForFrame(window());
        return item;
    }
    void click(QQuickItem *item) const
    {
        QVERIFY(item);
        test::clickOn(window(), inView(item));
    }
    void clickNamed(const QString &name) const
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(item->isEnabled(), qPrintable(name + QStringLiteral(" is off")));
        click(item);
    }

    // The rows of the shown review page, in order.
    QList<QQuickItem *> rows() const { return m_scene->findAll(QStringLiteral("traktReconciliationRow")); }
    static QVariantMap rowOf(const QQuickItem *row) { return row->property("row").toMap(); }
    static qint64 idOf(const QQuickItem *row) { return rowOf(row).value(QStringLiteral("id")).toLongLong(); }
    QQuickItem *buttonOf(QQuickItem *row, const char *name) const
    {
        return test::HomeScene::childNamed(row, QString::fromLatin1(name));
    }
    QList<qint64> shownIds(bool reliableOnly) const
    {
        QList<qint64> ids;
        for (QQuickItem *row : rows()) {
            if (!reliableOnly || rowOf(row).value(QStringLiteral("reliable")).toBool())
                ids.append(idOf(row));
        }
        return ids;
    }
    // The stand-in's record of the rows sent to Trakt: (row id, "row" or
    // "page"), in order.
    QList<QPair<qint64, QString>> sentToTrakt() const
    {
        const test::StandinReply reply = m_standin->postJson(QStringLiteral("/__standin/trakt_sent"),
                                                             {{QStringLiteral("login"), seed::demoLogin}});
        QList<QPair<qint64, QString>> sent;
        for (const QJsonValue &value : reply.dados().value(QStringLiteral("sent")).toArray()) {
            const QJsonObject entry = value.toObject();
            sent.append({entry.value(QStringLiteral("id")).toInteger(),
                         entry.value(QStringLiteral("how")).toString()});
        }
        return sent;
    }

    // A new home of the demo account's first profile (or the one at
    // `profile`), then Trakt opened as a user does, from the account menu.
    void openTrakt(TraktViewController::Body body, int profile = 0)
    {
        m_scene = std::make_unique<test::HomeScene>();
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword, profile);
        QVERIFY(session);
        QVERIFY(m_scene->load(*session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
        restPointer();
        test::hoverOver(window(), find(QStringLiteral("accountProfileMenu")));
        QVERIFY(waitFor(QStringLiteral("menuTrakt")));
        QQuickItem *panel = find(QStringLiteral("profileMenuPanel"));
        QTest::mouseMove(window(), test::QmlScene::sceneRect(panel).topLeft().toPoint() + QPoint(30, 10));
        test::clickOn(window(), find(QStringLiteral("menuTrakt")));
        restPointer();
        QVERIFY(waitFor(QStringLiteral("traktView")));
        QVERIFY(navigator()->currentRoute()->isOverlay());
        QVERIFY(test::spinUntil([&] { return trakt() && trakt()->body() == body; }));
        QVERIFY(test::waitForFrame(window()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's clock moves only when a test moves it. It lives as
        // long as the test program: a request that outlives its screen still
        // holds timers of it.
        m_clock = std::make_unique<test::FakeClock>();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        TraktViewController::setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase()
    {
        TraktViewController::setUrlOpener({});
        m_standin.reset();
    }

    void closes_data()
    {
        QTest::addColumn<QString>("focused"); // the item given the keys first; none: the page
        QTest::addColumn<bool>("escape");     // Escape, else "Voltar"

        QTest::newRow("Voltar") << QString() << false;
        QTest::newRow("Escape on the page") << QString() << true;
        QTest::newRow("Escape in the user name field") << QStringLiteral("traktUsernameField") << true;
    }
    void closes()
    {
        QFETCH(QString, focused);
        QFETCH(bool, escape);

        openTrakt(TraktViewController::Body::Connect);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(find(QStringLiteral("traktView"))->hasActiveFocus());
        if (!focused.isEmpty()) {
            click(find(focused));
            QVERIFY(test::spinUntil([&] { return find(focused)->hasActiveFocus(); }));
        }
        if (escape)
            QTest::keyClick(window(), Qt::Key_Escape);
        else
            clickNamed(QStringLiteral("traktBackButton"));
        QVERIFY(test::spinUntil([&] { return navigator()->depth() == 1; }));
    }

    void linksByDeviceCode()
    {
        openTrakt(TraktViewController::Body::Connect);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(textOf(QStringLiteral("traktCardTitle")), QStringLiteral("Vincular perfil"));
        // The logo ships with the QML module: no stand-in icon.
        QVERIFY(test::spinUntil([&] { return find(QStringLiteral("traktLogo")) != nullptr; }));
        QVERIFY(!find(QStringLiteral("traktLogoFallback")));

        click(find(QStringLiteral("traktUsernameField")));
        for (const QChar c : m_username)
            QTest::sendKeyEvent(QTest::KeyAction::Click, window(), Qt::Key_unknown, c.toLatin1(), {});
        QCOMPARE(trakt()->usernameField(), m_username);
        clickNamed(QStringLiteral("traktStartButton"));
        QVERIFY(waitFor(QStringLiteral("traktDeviceCodePanel")));
        QVERIFY(test::spinUntil([&] { return !trakt()->busy(); }));
        QVERIFY(!find(QStringLiteral("traktStartButton")));
        QVERIFY(!find(QStringLiteral("traktUsernameField"))->isEnabled());

        // The code as the user reads it, selectable.
        const QString code = textOf(QStringLiteral("traktUserCode"));
        QVERIFY(!code.isEmpty());
        QCOMPARE(code, trakt()->userCode());
        QVERIFY(find(QStringLiteral("traktUserCode"))->property("selectByMouse").toBool());

        // The address's link opens the activation page in the browser.
        QCOMPARE(textOf(QStringLiteral("traktVerificationUrl")), trakt()->verificationUrl());
        m_opened.clear();
        click(find(QStringLiteral("traktVerificationLink")));
        QCOMPARE(m_opened, QList<QUrl>{QUrl(trakt()->verificationUrl())});

        // "Ja autorizei" before the code was confirmed: the server's answer,
        // and the code stays.
        clickNamed(QStringLiteral("traktCompleteButton"));
        QVERIFY(test::spinUntil([&] { return !trakt()->busy() && trakt()->hasMessage(); }));
        QVERIFY(trakt()->message().startsWith(QStringLiteral("Autorizacao ainda pendente")));
        QVERIFY(find(QStringLiteral("traktDeviceCodePanel")));
        QCOMPARE(textOf(QStringLiteral("traktUserCode")), code);

        const test::StandinReply authorized = m_standin->postJson(
            QStringLiteral("/__standin/trakt_authorize"), {{QStringLiteral("user_code"), code}});
        QVERIFY2(authorized.isSuccess(), qPrintable(authorized.message()));
        clickNamed(QStringLiteral("traktCompleteButton"));
        QVERIFY(waitFor(QStringLiteral("traktConnectedPanel")));
        QVERIFY(find(QStringLiteral("traktMessage")));
        QCOMPARE(find(QStringLiteral("traktMessage"))->property("message").toString(),
                 QStringLiteral("Trakt conectado com sucesso."));
        QCOMPARE(textOf(QStringLiteral("traktUsername")), QStringLiteral("@") + m_username);
        QCOMPARE(textOf(QStringLiteral("traktCardTitle")), QStringLiteral("Perfil conectado"));
        QVERIFY(!find(QStringLiteral("traktConnectPanel")));
    }

    void importsAndSendsWhatWasConfirmed()
    {
        openTrakt(TraktViewController::Body::Connected);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *importButton = find(QStringLiteral("traktImportButton"));
        QCOMPARE(importButton->property("text").toString(), QStringLiteral("Importar do Trakt"));
        QVERIFY(!find(QStringLiteral("traktReviewButton"))->isEnabled());

        click(importButton);
        QVERIFY(test::spinUntil([&] { return trakt()->importDone() && !trakt()->importing(); }));
        QVERIFY(test::waitForFrame(window()));
        const QString counts = test::HomeScene::childNamed(find(QStringLiteral("traktImportPanel")),
                                                           QStringLiteral("traktCardText"))
                                   ->property("text")
                                   .toString();
        QVERIFY2(counts.startsWith(QStringLiteral("Recebidos 128.")), qPrintable(counts));
        QCOMPARE(importButton->property("text").toString(), QStringLiteral("Importar novamente"));

        // The review on page 1, paged forward and back.
        clickNamed(QStringLiteral("traktReviewButton"));
        QVERIFY(waitFor(QStringLiteral("traktReviewGrid")));
        QVERIFY(waitForCurrentPage());
        QCOMPARE(textOf(QStringLiteral("traktRangeText")), QStringLiteral("1-20 de 45"));
        QCOMPARE(find(QStringLiteral("traktReviewButton"))->property("text").toString(),
                 QStringLiteral("Revisao aberta"));
        QVERIFY(!find(QStringLiteral("traktReviewButton"))->isEnabled());
        QVERIFY(!find(QStringLiteral("traktPreviousPageButton"))->isEnabled());
        clickNamed(QStringLiteral("traktNextPageButton"));
        QVERIFY(test::spinUntil(
            [&] { return textOf(QStringLiteral("traktRangeText")) == QLatin1String("21-40 de 45"); }));
        QVERIFY(waitForCurrentPage());
        clickNamed(QStringLiteral("traktPreviousPageButton"));
        QVERIFY(test::spinUntil(
            [&] { return textOf(QStringLiteral("traktRangeText")) == QLatin1String("1-20 de 45"); }));
        QVERIFY(waitForCurrentPage());
        QCOMPARE(rows().size(), 20);

        // A row whose match is not reliable cannot be sent, only ignored.
        for (QQuickItem *row : rows()) {
            const bool reliable = rowOf(row).value(QStringLiteral("reliable")).toBool();
            QCOMPARE(buttonOf(row, "traktSendRowButton")->isEnabled(), reliable);
            QVERIFY(buttonOf(row, "traktIgnoreRowButton")->isEnabled());
            QCOMPARE(test::HomeScene::childNamed(row, QStringLiteral("traktConfidenceText"))
                         ->property("text")
                         .toString(),
                     reliable ? QStringLiteral("Confiavel") : QStringLiteral("Revisar"));
        }
        const QList<qint64> reliable = shownIds(true);
        QVERIFY2(reliable.size() >= 3, "page 1 holds reliable rows to send, ignore and send by page");
        QVERIFY2(reliable.size() < 20, "page 1 holds rows that are not reliable");
        QVERIFY(sentToTrakt().isEmpty());

        // "Enviar" on one reliable row, "Ignorar" on another.
        const qint64 sentRow = reliable.at(0);
        const qint64 ignoredRow = reliable.at(1);
        auto rowWithId = [&](qint64 id) -> QQuickItem * {
            for (QQuickItem *row : rows()) {
                if (idOf(row) == id)
                    return row;
            }
            return nullptr;
        };
        click(buttonOf(rowWithId(sentRow), "traktSendRowButton"));
        QVERIFY(test::spinUntil([&] { return !rowWithId(sentRow) && trakt()->review()->pageCurrent(); }));
        QVERIFY(waitForCurrentPage());
        QCOMPARE(trakt()->message(), QStringLiteral("Registro enviado ao Trakt."));
        click(buttonOf(rowWithId(ignoredRow), "traktIgnoreRowButton"));
        QVERIFY(test::spinUntil([&] { return !rowWithId(ignoredRow) && trakt()->review()->pageCurrent(); }));
        QVERIFY(waitForCurrentPage());
        QCOMPARE(textOf(QStringLiteral("traktRangeText")), QStringLiteral("1-20 de 43"));

        // The page's reliable rows as now shown go by page.
        const QList<qint64> byPage = shownIds(true);
        QVERIFY(!byPage.isEmpty());
        clickNamed(QStringLiteral("traktSendPageButton"));
        QVERIFY(test::spinUntil(
            [&] { return !trakt()->review()->sendingPage() && trakt()->review()->pageCurrent(); }));
        QVERIFY(waitForCurrentPage());
        QCOMPARE(trakt()->message(),
                 QStringLiteral("Pagina processada: %1 enviado(s), 0 falha(s).").arg(byPage.size()));
        QVERIFY(shownIds(true).isEmpty());
        QVERIFY(!find(QStringLiteral("traktSendPageButton"))->isEnabled());

        QList<QPair<qint64, QString>> expected{{sentRow, QStringLiteral("row")}};
        for (const qint64 id : byPage)
            expected.append({id, QStringLiteral("page")});
        QCOMPARE(sentToTrakt(), expected);
    }

    void emptiedLastPageShowsThePreviousOne()
    {
        const int sentBefore = int(sentToTrakt().size());
        openTrakt(TraktViewController::Body::Connected);
        if (QTest::currentTestFailed())
            return;
        clickNamed(QStringLiteral("traktReviewButton"));
        QVERIFY(waitFor(QStringLiteral("traktReviewGrid")));
        QVERIFY(waitForCurrentPage());
        while (find(QStringLiteral("traktNextPageButton"))->isEnabled()) {
            const qint64 page = trakt()->review()->reviewPage()->page;
            clickNamed(QStringLiteral("traktNextPageButton"));
            QVERIFY(test::spinUntil([&] { return trakt()->review()->reviewPage()->page == page + 1; }));
            QVERIFY(waitForCurrentPage());
        }
        const qint64 lastPage = trakt()->review()->reviewPage()->page;
        QVERIFY2(lastPage > 1, "the review has more than one page left");

        // Each row of the last page sent when reliable, else ignored, one at
        // a time, until none is left.
        QList<qint64> sentHere;
        while (trakt()->review()->reviewPage()->page == lastPage) {
            QVERIFY(!rows().isEmpty());
            QQuickItem *row = rows().first();
            const qint64 id = idOf(row);
            QQuickItem *send = buttonOf(row, "traktSendRowButton");
            if (send->isEnabled()) {
                sentHere.append(id);
                click(send);
            } else {
                click(buttonOf(row, "traktIgnoreRowButton"));
            }
            QVERIFY(test::spinUntil(
                [&] { return !shownIds(false).contains(id) && trakt()->review()->pageCurrent(); }));
            QVERIFY(waitForCurrentPage());
        }
        // The page before it, full, not an empty grid.
        QCOMPARE(trakt()->review()->reviewPage()->page, lastPage - 1);
        QVERIFY(find(QStringLiteral("traktReviewGrid")));
        QCOMPARE(rows().size(), 20);
        const qint64 total = trakt()->review()->reviewPage()->total;
        QCOMPARE(
            textOf(QStringLiteral("traktRangeText")),
            QStringLiteral("%1-%2 de %3").arg(20 * (lastPage - 2) + 1).arg(20 * (lastPage - 1)).arg(total));
        QVERIFY(!find(QStringLiteral("traktNextPageButton"))->isEnabled());

        // Each sent once, nothing else.
        const QList<QPair<qint64, QString>> sent = sentToTrakt();
        QCOMPARE(sent.size(), sentBefore + sentHere.size());
        for (int i = 0; i < sentHere.size(); ++i)
            QCOMPARE(sent.at(sentBefore + i), qMakePair(sentHere.at(i), QStringLiteral("row")));
    }

    // "Enviar" on a second row while the first one's reload is on its way:
    // both are sent, in order, and the row under the pointer stays there.
    void secondSendDuringTheReload()
    {
        // The demo account's second profile, linked and imported here: its
        // review is whole.
        openTrakt(TraktViewController::Body::Connect, 1);
        if (QTest::currentTestFailed())
            return;
        trakt()->setUsernameField(QStringLiteral("bruno_assiste"));
        trakt()->start();
        QVERIFY(test::spinUntil([&] { return trakt()->hasDeviceAuth() && !trakt()->busy(); }));
        QVERIFY(m_standin->traktAuthorize(trakt()->userCode()));
        trakt()->complete();
        QVERIFY(test::spinUntil([&] { return trakt()->body() == TraktViewController::Body::Connected; }));
        trakt()->importWatched();
        QVERIFY(test::spinUntil([&] { return trakt()->importDone() && !trakt()->importing(); }));
        clickNamed(QStringLiteral("traktReviewButton"));
        QVERIFY(waitFor(QStringLiteral("traktReviewGrid")));
        QVERIFY(waitForCurrentPage());
        const QList<qint64> reliable = shownIds(true);
        QVERIFY(reliable.size() >= 3);
        const QList<QPair<qint64, QString>> before = sentToTrakt();

        auto rowWithId = [&](qint64 id) -> QQuickItem * {
            for (QQuickItem *row : rows()) {
                if (idOf(row) == id)
                    return row;
            }
            return nullptr;
        };
        // The next page read is slow: the second press lands while it runs.
        QVERIFY(m_standin->setFault({.file = QStringLiteral("trakt_service_v1.php"),
                                     .endpoint = QStringLiteral("trakt_reconciliation_list"),
                                     .delayMs = 1500,
                                     .times = 1}));
        QQuickItem *second = buttonOf(rowWithId(reliable.at(1)), "traktSendRowButton");
        inView(second);
        const QPoint secondAt = test::QmlScene::sceneRect(second).center().toPoint();
        click(buttonOf(rowWithId(reliable.at(0)), "traktSendRowButton"));
        QVERIFY(test::spinUntil(
            [&] { return trakt()->review()->loadingReview() && !trakt()->review()->pageCurrent(); }));
        QVERIFY(test::waitForFrame(window()));
        QVERIFY2(second->isEnabled(), "the second row's Enviar takes a press while the page reloads");
        QTest::mouseClick(window(), Qt::LeftButton, {}, secondAt);

        QVERIFY(test::spinUntil([&] { return sentToTrakt().size() == before.size() + 2; }, 10000));
        const QList<QPair<qint64, QString>> sent = sentToTrakt();
        QCOMPARE(sent.mid(before.size()),
                 (QList<QPair<qint64, QString>>{{reliable.at(0), QStringLiteral("row")},
                                                {reliable.at(1), QStringLiteral("row")}}));
        QVERIFY(waitForCurrentPage());
        QVERIFY(test::spinUntil([&] { return !trakt()->review()->isRowBusy(reliable.at(1)); }));
        QCOMPARE(trakt()->message(), QStringLiteral("Registro enviado ao Trakt."));

        // Under the pointer: the second row, done, not the row after it.
        QQuickItem *under = nullptr;
        for (QQuickItem *row : m_scene->findAll(QStringLiteral("traktSettledRow"))) {
            if (test::QmlScene::sceneRect(row).contains(secondAt))
                under = row;
        }
        QVERIFY2(under, "a done row under the pointer");
        QCOMPARE(idOf(under), reliable.at(1));
        for (QQuickItem *row : rows())
            QVERIFY(!test::QmlScene::sceneRect(row).contains(secondAt));
        // Once the pointer leaves the rows they close up.
        restPointer();
        QVERIFY(
            test::spinUntil([&] { return m_scene->findAll(QStringLiteral("traktSettledRow")).isEmpty(); }));
        QVERIFY(!shownIds(false).contains(reliable.at(0)));
        QVERIFY(!shownIds(false).contains(reliable.at(1)));
    }

    void disconnects()
    {
        openTrakt(TraktViewController::Body::Connected);
        if (QTest::currentTestFailed())
            return;
        clickNamed(QStringLiteral("traktDisconnectButton"));
        QVERIFY(waitFor(QStringLiteral("traktConnectPanel")));
        QVERIFY(!find(QStringLiteral("traktConnectedPanel")));
        QCOMPARE(trakt()->message(), QStringLiteral("Trakt desconectado deste perfil."));
        QCOMPARE(textOf(QStringLiteral("traktCardTitle")), QStringLiteral("Vincular perfil"));
        QVERIFY(find(QStringLiteral("traktStartButton")));
        QVERIFY(find(QStringLiteral("traktUsernameField"))->isEnabled());
    }
};

QTEST_MAIN(TestTraktJourney)
#include "tst_trakt_journey.moc"
