// The stand-in's HTTP side, run in this process: file answers (whole, byte
// ranges, HEAD) as media and image routes will use them, and failures inside
// handlers, which must become error envelopes.

#include "core/Crypto.h"
#include "core/Database.h"
#include "core/HttpFrontend.h"
#include "core/Router.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace telvora::standin;

namespace {
// Values copied out of a reply before it is deleted. The status stays 0 when no HTTP response
// arrived, so a timeout or refused connection shows up as a failed status comparison.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray contentLength;
    QByteArray acceptRanges;
};
} // namespace

class StandinFrontendTest : public QObject
{
    Q_OBJECT

private:
    // Declaration order matters: members are destroyed in reverse, so the frontend goes before the
    // router it refers to, the router before its database, and the directory is removed last, once
    // nothing above it is left.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<HttpFrontend> m_frontend;
    quint16 m_port = 0;
    QByteArray m_content;

    // Sends one request and blocks until it ends, spinning a local event loop because the network
    // classes deliver their results through events. Each call has its own manager, so no
    // connection or cached state carries over from one test to the next.
    Answer fetch(const QByteArray &method, const QString &path, const QByteArray &range = {},
                 const QByteArray &body = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // A custom "HEAD" verb would make the client wait for a body.
        QNetworkReply *reply = method == "HEAD" ? manager.head(request)
                                                : manager.sendCustomRequest(request, method, body);
        QEventLoop loop;
        // Caps the wait at ten seconds. With the loop as context object, the timer's call is
        // dropped if the reply finishes first and the loop is destroyed.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.contentRange = reply->rawHeader("Content-Range");
        a.contentLength = reply->rawHeader("Content-Length");
        a.acceptRanges = reply->rawHeader("Accept-Ranges");
        // The loop has returned, so no signal of the reply is being delivered and a direct delete
        // is fine; it must come before the manager, the reply's parent, goes out of scope.
        delete reply;
        return a;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(crypto::initialize());
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<Database>();
        QVERIFY2(m_db->open(m_dir.path()), qPrintable(m_db->errorString()));

        // 3 MiB of a non-repeating pattern, so a misplaced chunk shows.
        m_content.reserve(3 * 1024 * 1024);
        // Appends "0,1,2,..." in whole numbers, so the last one can overshoot: the loop stops at
        // 3145731 bytes, 3 more than 3 MiB. The tests therefore use m_content.size() and not the
        // nominal size.
        for (int i = 0; m_content.size() < 3 * 1024 * 1024; ++i)
            m_content.append(QByteArray::number(i)).append(',');
        QFile file(m_dir.filePath("media.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_content);
        // Closing flushes buffered bytes, so the handler finds the complete file on disk.
        file.close();
        QFile empty(m_dir.filePath("empty.bin"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        m_router = std::make_unique<Router>(*m_db);
        const QString folder = m_dir.path();
        m_router->addRaw(
            "GET", "/media/",
            [folder](const HttpRequest &req) {
                // The 7 is the length of "/media/": "/media/media.bin" becomes "media.bin" inside
                // the folder. The folder is captured by value because the handler outlives this
                // function.
                return HttpResponse::file(folder + "/" + req.path.mid(7), "application/octet-stream");
            },
            true);
        m_router->add("test_service.php", "throws",
                      [](Request &) -> Reply { throw std::runtime_error("boom"); });
        m_router->add("test_service.php", "sql", [](Request &req) -> Reply {
            // The result is not looked at, so the expected 500 depends on the failed statement
            // leaving the handler by itself before success is returned.
            req.db().exec("SELECT * FROM no_such_table");
            return Reply::success();
        });
        m_router->add("test_service.php", "caller", [](Request &req) -> Reply {
            req.requireProfileCaller();
            return Reply::success();
        });
        m_router->add("test_service.php", "echo", [](Request &req) -> Reply {
            return Reply::success({{"url", req.absoluteUrl("/x/y.png")},
                                   {"kept", req.absoluteUrl("https://image.example/p.jpg")}});
        });

        m_frontend = std::make_unique<HttpFrontend>(*m_router, nullptr);
        QString error;
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The return
        // value is the port in use, with 0 meaning failure.
        m_port = m_frontend->listenOnLoopback(0, &error);
        QVERIFY2(m_port != 0, qPrintable(error));
    }

    void wholeFile()
    {
        const Answer a = fetch("GET", "/media/media.bin");
        QCOMPARE(a.status, 200);
        QCOMPARE(a.acceptRanges, QByteArray("bytes"));
        QCOMPARE(a.contentLength, QByteArray::number(m_content.size()));
        QVERIFY(a.body == m_content);
    }

    void byteRanges_data()
    {
        // A negative "from" counts back from the end of the file, and a "to" of -1 stands for its
        // last byte, because the rows are built without using the content's size.
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");

        QTest::newRow("closed range") << QByteArray("bytes=10-19") << qint64(10) << qint64(19);
        QTest::newRow("first byte") << QByteArray("bytes=0-0") << qint64(0) << qint64(0);
        QTest::newRow("open end") << QByteArray("bytes=2000000-") << qint64(2000000) << qint64(-1);
        QTest::newRow("suffix") << QByteArray("bytes=-100") << qint64(-100) << qint64(-1);
        QTest::newRow("end past the file") << QByteArray("bytes=5-999999999") << qint64(5) << qint64(-1);
    }

    void byteRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        const qint64 size = m_content.size();
        // For the suffix row and 3145731 bytes, -100 becomes 3145631 and the end 3145730, giving
        // "bytes 3145631-3145730/3145731".
        if (from < 0)
            from = size + from;
        if (to < 0)
            to = size - 1;

        const Answer a = fetch("GET", "/media/media.bin", range);
        QCOMPARE(a.status, 206);
        QCOMPARE(a.contentRange,
                 "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/"
                     + QByteArray::number(size));
        // Both ends are inclusive, hence the + 1: 10-19 is ten bytes and 0-0 is one.
        QVERIFY(a.body == m_content.mid(from, to - from + 1));
    }

    void unsatisfiableRange()
    {
        // Offsets start at 0, so a start equal to the size is the first one past the end.
        const Answer a = fetch("GET", "/media/media.bin",
                               "bytes=" + QByteArray::number(m_content.size()) + "-");
        QCOMPARE(a.status, 416);
        QCOMPARE(a.contentRange, "bytes */" + QByteArray::number(m_content.size()));
    }

    void headAndEmptyAndMissingFiles()
    {
        // HEAD must announce the length GET would send, yet carry no body.
        const Answer head = fetch("HEAD", "/media/media.bin");
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength, QByteArray::number(m_content.size()));
        QVERIFY(head.body.isEmpty());

        const Answer empty = fetch("GET", "/media/empty.bin");
        QCOMPARE(empty.status, 200);
        QVERIFY(empty.body.isEmpty());

        const Answer missing = fetch("GET", "/media/none.bin");
        QCOMPARE(missing.status, 404);
        QCOMPARE(QJsonDocument::fromJson(missing.body).object().value("status").toString(),
                 QStringLiteral("error"));
    }

    void handlerFailuresBecomeEnvelopes_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("exception") << "throws" << 500 << "Erro interno do servidor.";
        QTest::newRow("failed statement") << "sql" << 500 << "Erro interno do servidor.";
        QTest::newRow("no token") << "caller" << 401 << "Token de acesso ausente.";
    }

    void handlerFailuresBecomeEnvelopes()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Answer a = fetch("POST", "/telvora_2_0/api/test_service.php", {},
                               QJsonDocument(QJsonObject{{"endpoint", endpoint}}).toJson());
        QCOMPARE(a.status, status);
        const QJsonObject envelope = QJsonDocument::fromJson(a.body).object();
        QCOMPARE(envelope.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(envelope.value("message").toString(), message);
        // A missing key would yield an undefined value, for which isNull() is false, so "dados"
        // has to be present and explicitly null.
        QVERIFY(envelope.value("dados").isNull());
    }

    void absoluteAddressesUseThisServer()
    {
        const Answer a = fetch("POST", "/telvora_2_0/api/test_service.php", {}, R"({"endpoint":"echo"})");
        const QJsonObject dados = QJsonDocument::fromJson(a.body).object().value("dados").toObject();
        QCOMPARE(dados.value("url").toString(), QStringLiteral("http://127.0.0.1:%1/x/y.png").arg(m_port));
        // An address that already has a scheme and host must come back unchanged; only the bare
        // path above gains this server's host and port.
        QCOMPARE(dados.value("kept").toString(), QStringLiteral("https://image.example/p.jpg"));
    }
};

QTEST_GUILESS_MAIN(StandinFrontendTest)
#include "tst_standin_frontend.moc"
