// The link probe against the stand-in's playlist server: every verdict as a
// user's real server gives it, the panel's answer read whole, a panel that
// stalls or answers HTML falling back to the list, and the waits that end
// at their (shortened) limits.

#include "service/probe/OnboardingM3uProbeService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QTest>

using namespace telvora;

namespace {

// Short enough that the slow and stalled lists end quickly, long enough for
// a loopback answer under load.
OnboardingM3uProbeLimits shortLimits()
{
    OnboardingM3uProbeLimits limits;
    limits.head = std::chrono::milliseconds(1500);
    limits.bodyIdle = std::chrono::milliseconds(1500);
    return limits;
}

const QString panelQuery = QStringLiteral("get.php?username=%1&password=%2&type=m3u_plus");

} // namespace

class TestProbeStandin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;

private Q_SLOTS:
    void initTestCase()
    {
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void verdicts_data()
    {
        QTest::addColumn<QString>("path"); // under the stand-in, or a whole link
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("user"); // the panel user named in the result

        const auto m3u = int(OnboardingM3uProbeKind::m3u);
        const auto xtream = int(OnboardingM3uProbeKind::xtream);
        const auto invalid = int(OnboardingM3uProbeKind::invalid);
        QTest::newRow("a list") << "/lista/boa.m3u" << m3u << true << "Lista M3U encontrada" << "";
        QTest::newRow("a huge list, read in part") << "/lista/enorme.m3u?mb=200" << m3u << true
                                                   << "Lista M3U encontrada" << "";
        // The first entry well past what one piece of the body can bring (the
        // read stops after the piece that passes the cut, and Qt hands over up
        // to 1 MiB at a time when the reader is slow).
        QTest::newRow("no entry in the part read") << "/lista/sem-extinf.m3u?extinf_em=4000000" << invalid << false
                                                   << "Formato nao reconhecido" << "";
        QTest::newRow("not UTF-8") << "/lista/nao-utf8.m3u" << invalid << false << "Nao foi possivel verificar"
                                   << "";
        QTest::newRow("refused") << "/lista/proibida.m3u" << invalid << false << "Lista indisponivel" << "";
        QTest::newRow("slow head") << "/lista/lenta.m3u?atraso_ms=60000" << invalid << false << "Tempo esgotado"
                                   << "";
        QTest::newRow("stalled body") << "/lista/trava.m3u?pausa_ms=60000" << invalid << false
                                      << "Tempo esgotado" << "";
        QTest::newRow("panel, active, password with + and @")
            << "/painel/" + panelQuery.arg("cliente", "s3nh%40%2B1") << xtream << true << "Lista encontrada"
            << "cliente";
        QTest::newRow("panel, expired") << "/painel/" + panelQuery.arg("vencido", "vencido123") << xtream << false
                                        << "Lista sem acesso ativo" << "vencido";
        QTest::newRow("panel, + read as a space") << "/painel/" + panelQuery.arg("cliente", "s3nh%40+1") << xtream
                                                  << false << "Lista sem acesso ativo" << "cliente";
        QTest::newRow("panel without its categories")
            << "/painel/" + panelQuery.arg("categorias", "categorias123") << xtream << true << "Lista encontrada"
            << "categorias";
        QTest::newRow("panel answering HTML: the list itself")
            << "/painel-html/" + panelQuery.arg("cliente", "s3nh%40%2B1") << m3u << true << "Lista M3U encontrada"
            << "";
        QTest::newRow("panel stalling: the list itself")
            << "/painel-trava/" + panelQuery.arg("cliente", "s3nh%40%2B1") << m3u << true
            << "Lista M3U encontrada" << "";
        QTest::newRow("no server") << "http://127.0.0.1:1/lista.m3u" << invalid << false
                                   << "Nao foi possivel verificar" << "";
    }
    void verdicts()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        QFETCH(QString, user);
        const QString link = path.startsWith(QLatin1Char('/')) ? m_standin->baseUrl() + path : path;
        const OnboardingM3uProbeService service(shortLimits());
        const OnboardingM3uProbeResult result = test::runTask(service.probe(link), 30000);
        QCOMPARE(result.title(), title);
        QCOMPARE(int(result.kind()), kind);
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.username().value_or(QString()), user);
        QCOMPARE(result.host().value_or(QString()), QUrl(link).host());
        const OnboardingM3uProbePanel &panel = result.panel();
        if (user == QLatin1String("cliente") && ok) {
            QVERIFY(panel.expiresAt && *panel.expiresAt > QDateTime::currentDateTime());
            QVERIFY(panel.liveCategories && panel.vodCategories && panel.seriesCategories);
            QCOMPARE(panel.status, std::optional<QString>(QStringLiteral("Active")));
        }
        if (user == QLatin1String("categorias"))
            QVERIFY(!panel.liveCategories && !panel.vodCategories && !panel.seriesCategories);
    }
};

QTEST_GUILESS_MAIN(TestProbeStandin)
#include "tst_probe_standin.moc"
