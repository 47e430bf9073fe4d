// The import panel's rules: what it shows in each state of either mode
// (the look, the badge and its ring, when it may be hidden, the onboarding
// button's case, the manual look's controls), and the texts of its job
// dates, status rows and titles.

#include "controller/import_m3u/ImportOverlayRules.h"

#include <QTest>

#include <ctime>
#include <optional>

using namespace telvora;
namespace rules = telvora::import_overlay;

using StatusRows = QList<rules::StatusRow>;
// Test data columns store their values by meta type, so a type used in addColumn and QFETCH must
// be known to Qt's type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(rules::StatusRow)
Q_DECLARE_METATYPE(rules::Inputs)
Q_DECLARE_METATYPE(rules::OnboardingAction)

namespace {

// The defaults describe an ordinary first import. Rows name just the trait that differs, as in
// {.recoverable = true}, and leave the others alone.
struct JobTraits {
    QString origin = ImportJobModel::originOnboardingInitial;
    bool recoverable = false;
    bool reimportAllowed = true;
};

ImportJobModel job(qint64 id, const QString &status, const JobTraits &traits = {})
{
    ImportJobModel j;
    j.id = id;
    j.status = status;
    j.originContext = traits.origin;
    j.recoverable = traits.recoverable;
    j.manualReimportAllowed = traits.reimportAllowed;
    return j;
}

// Takes the traits by value because it overwrites the origin; an origin set by the caller is lost.
ImportJobModel manualJob(qint64 id, const QString &status, JobTraits traits = {})
{
    traits.origin = ImportJobModel::originManualReimport;
    return job(id, status, traits);
}

// The panel in one mode, with a shown job and the rest at rest.
rules::Inputs inputs(bool recovery, const std::optional<ImportJobModel> &shown = std::nullopt)
{
    // Fields not set here keep the defaults of Inputs, among them a countdown that still stands at
    // 10, as the first recovery row shows.
    rules::Inputs in;
    in.recovery = recovery;
    in.shownJob = shown;
    return in;
}

// Changes a copy and returns it, so a row can state its special inputs inside one streaming
// expression.
template<typename Change>
rules::Inputs with(rules::Inputs in, Change change)
{
    change(in);
    return in;
}

} // namespace

// Each test slot runs once for every row its _data slot adds. The rules are called directly with
// plain values, so no clock, service or scene is involved, and a new state needs just a new row.
class ImportOverlayRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The date rule works in local time: a fixed zone three hours
        // behind UTC, without summer time.
        qputenv("TZ", "<-03>3");
        // Makes the C library take up the new zone before the first date is converted. In this
        // notation a positive offset lies west of Greenwich, so the 3 means UTC minus three hours.
        tzset();
    }

    // --- the display ------------------------------------------------------------------------

    void display_data()
    {
        // Each row must stream its values in exactly this order and with these types, or the test
        // stops on a mismatch.
        QTest::addColumn<rules::Inputs>("in");
        QTest::addColumn<bool>("onboardingLook");
        QTest::addColumn<rules::Badge>("badge");
        QTest::addColumn<QString>("headerTitle");
        QTest::addColumn<double>("ring");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("hiding");
        QTest::addColumn<rules::OnboardingAction>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("reimportEnabled");
        QTest::addColumn<bool>("manualResume"); // visible and enabled

        using A = rules::OnboardingAction;
        using B = rules::Badge;
        const QString manualTitle = QStringLiteral("Importar lista M3U");
        const QString completing = QStringLiteral("Estamos completando seu catalogo");

        // The manual rows give wait as the action merely to fill the column; display() compares
        // the action in the onboarding look alone.
        QTest::newRow("manual, no job") << inputs(false) << false << B::Manual << manualTitle << 0.0 << ""
                                        << false << true << A::wait << "" << false << true << false;
        // A running call locks the re-import but leaves hiding allowed.
        QTest::newRow("manual, a call on its way")
            << with(inputs(false), [](auto &in) { in.busy = true; }) << false << B::Manual << manualTitle
            << 0.0 << "" << true << true << A::wait << "" << false << false << false;
        // An unread job counts as running even though busy is false. The job is the same as in the
        // next row, yet neither resume nor re-import is offered until it has been read.
        QTest::newRow("manual, a job not read yet")
            << with(inputs(false, manualJob(3, "failed", {.recoverable = true})),
                    [](auto &in) { in.unreadJob = true; })
            << false << B::Manual << manualTitle << 0.0 << "" << true << true << A::wait << "" << false
            << false << false;
        QTest::newRow("manual, a failed recoverable job")
            << inputs(false, manualJob(3, "failed", {.recoverable = true})) << false << B::Manual
            << manualTitle << 0.0 << "" << false << true << A::wait << "" << false << true << true;
        // Nothing runs here; the job's own flag is enough to refuse the re-import.
        QTest::newRow("manual, re-import refused")
            << inputs(false, manualJob(3, "finished", {.reimportAllowed = false})) << false << B::Manual
            << manualTitle << 0.0 << "" << false << true << A::wait << "" << false << false << false;
        // The look does not follow the mode alone: an unfinished job of onboarding origin brings
        // the onboarding look into the manual mode. There is no countdown there, so the panel may
        // be hidden at once.
        QTest::newRow("manual, an unfinished first import: the onboarding look")
            << inputs(false, job(3, "importing")) << true << B::SpinningRing << completing << 0.0 << ""
            << true << true << A::hide << "Ocultar esta tela" << true << false << false;
        QTest::newRow("manual, a finished first import: the manual look")
            << inputs(false, job(3, "finished")) << false << B::Manual << manualTitle << 0.0 << "" << false
            << true << A::wait << "" << false << true << false;

        // While the countdown is above 0 the panel may not be hidden, and the button just tells
        // the seconds left.
        QTest::newRow("recovery, counting from 10")
            << inputs(true) << true << B::CountdownRing << completing << 0.0 << "10" << false << false
            << A::wait << "A recuperacao comeca em 10 s" << false << true << false;
        // The ring shows the part that has passed: (10 - 3) / 10 = 0.7. The failed job changes the
        // title but not the countdown.
        QTest::newRow("recovery, at 3 over a failed job")
            << with(inputs(true, job(3, "failed")), [](auto &in) { in.countdownSeconds = 3; }) << true
            << B::CountdownRing << "Vamos retomar seu catalogo" << 0.7 << "3" << false << false << A::wait
            << "A recuperacao comeca em 3 s" << false << true << false;
        // At 0 the countdown badge stays, with a full ring, until the resume is marked as started;
        // hiding is already allowed.
        QTest::newRow("recovery, counted down to 0")
            << with(inputs(true), [](auto &in) { in.countdownSeconds = 0; }) << true << B::CountdownRing
            << completing << 1.0 << "0" << false << true << A::hide << "Ocultar esta tela" << true << true
            << false;
        // Once the resume has started, the spinner replaces the seconds. The running call disables
        // the re-import, but the button that hides the panel still works.
        QTest::newRow("recovery, resuming")
            << with(inputs(true),
                    [](auto &in) {
                        in.countdownSeconds = 0;
                        in.autoRecoveryStarted = true;
                        in.busy = true;
                    })
            << true << B::SpinningRing << completing << 0.0 << "" << true << true << A::hide
            << "Ocultar esta tela" << false << false << false;
        // countdownSeconds still has its default of 10 here, so it is autoRecoveryStarted that
        // ends the countdown. The recoverable job turns the button into a resume, while the manual
        // look's own resume control stays off.
        QTest::newRow("recovery, failed after the resume")
            << with(inputs(true, job(3, "failed", {.recoverable = true})),
                    [](auto &in) { in.autoRecoveryStarted = true; })
            << true << B::SpinningRing << "Vamos retomar seu catalogo" << 0.0 << "" << false << true
            << A::resume << "Retomar recuperacao" << true << true << false;
        // Without the recoverable flag there is nothing to resume, and the same button hides the
        // panel instead.
        QTest::newRow("recovery, failed for good")
            << with(inputs(true, job(3, "failed")), [](auto &in) { in.autoRecoveryStarted = true; }) << true
            << B::SpinningRing << "Vamos retomar seu catalogo" << 0.0 << "" << false << true << A::hide
            << "Ocultar esta tela" << true << true << false;
        // Preparation lasts 5 s, so with 2 left the ring stands at (5 - 2) / 5 = 0.6. The button
        // already names the next step but stays disabled, and hiding is blocked again.
        QTest::newRow("recovery, preparing, 2 s left")
            << with(inputs(true, job(3, "finished")),
                    [](auto &in) {
                        in.preparingCatalog = true;
                        in.preparationSeconds = 2;
                    })
            << true << B::PreparingRing << "Preparando catalogo..." << 0.6 << "" << false << false
            << A::explore << "Explorar seu catalogo" << false << true << false;
        QTest::newRow("recovery, ready")
            << with(inputs(true, job(3, "finished")),
                    [](auto &in) {
                        in.preparationSeconds = 0;
                        in.catalogPrepared = true;
                    })
            << true << B::FinishedRing << "Seu catalogo esta pronto" << 1.0 << "" << false << true
            << A::explore << "Explorar seu catalogo" << true << true << false;
        // preparationSeconds is not set here, so the full ring comes from catalogPrepared. A
        // running call disables exploring, unlike the hide button in the resuming row, while
        // hiding itself stays allowed.
        QTest::newRow("recovery, ready while a call runs")
            << with(inputs(true, job(3, "finished")),
                    [](auto &in) {
                        in.catalogPrepared = true;
                        in.busy = true;
                    })
            << true << B::FinishedRing << "Seu catalogo esta pronto" << 1.0 << "" << true << true
            << A::explore << "Explorar seu catalogo" << false << false << false;
    }
    void display()
    {
        QFETCH(rules::Inputs, in);
        QFETCH(bool, onboardingLook);
        QFETCH(rules::Badge, badge);
        QFETCH(QString, headerTitle);
        QFETCH(double, ring);
        QFETCH(QString, seconds);
        QFETCH(bool, running);
        QFETCH(bool, hiding);
        QFETCH(rules::OnboardingAction, action);
        QFETCH(QString, button);
        QFETCH(bool, buttonEnabled);
        QFETCH(bool, reimportEnabled);
        QFETCH(bool, manualResume);

        const rules::Display d = rules::derive(in);
        QCOMPARE(d.onboardingLook, onboardingLook);
        QCOMPARE(d.badge, badge);
        QCOMPARE(d.headerTitle, headerTitle);
        // QCOMPARE allows doubles a small relative difference, so results such as 0.7 need not
        // match to the last bit.
        QCOMPARE(d.ringValue, ring);
        QCOMPARE(d.badgeSeconds, seconds);
        QCOMPARE(d.running, running);
        // The link field has no column of its own: it must be enabled exactly when nothing runs.
        QCOMPARE(d.linkFieldEnabled, !running);
        QCOMPARE(d.hidingAllowed, hiding);
        // Hiding can be read from the display or asked of the free function, and both must agree
        // for the same inputs. The countdown below is held to the same rule.
        QCOMPARE(rules::hidingAllowed(in), hiding);
        QCOMPARE(d.countdownActive, rules::countdownActive(in));
        // In the manual look the action has no meaning, so its value there is left open.
        if (onboardingLook)
            QCOMPARE(int(d.onboardingAction), int(action));
        QCOMPARE(d.onboardingButtonText, button);
        QCOMPARE(d.onboardingButtonEnabled, buttonEnabled);
        QCOMPARE(d.reimportEnabled, reimportEnabled);
        // Visible and enabled are joined because the user can resume only when both hold.
        QCOMPARE(d.manualResumeVisible && d.manualResumeEnabled, manualResume);
        // The shown job and the error text must come through derive() unchanged.
        QCOMPARE(d.shownJob, in.shownJob);
        QCOMPARE(d.errorText, in.errorText);
    }

    // The preparation line counts its seconds down and fills as they go.
    void preparationLine_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("progress");
        // Progress is the part of the 5 s that has passed, so 1 s left gives (5 - 1) / 5 = 0.8. At
        // 0 the text drops its seconds, but the line stays visible as long as preparingCatalog is
        // set.
        QTest::newRow("at the start") << 5 << "Preparando catalogo... 5s" << 0.0;
        QTest::newRow("one left") << 1 << "Preparando catalogo... 1s" << 0.8;
        QTest::newRow("done") << 0 << "Preparando catalogo..." << 1.0;
    }
    void preparationLine()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QFETCH(double, progress);
        rules::Inputs in = inputs(true, job(3, "finished"));
        in.preparingCatalog = true;
        in.preparationSeconds = seconds;
        const rules::Display d = rules::derive(in);
        QVERIFY(d.preparationVisible);
        QCOMPARE(d.preparationText, text);
        QCOMPARE(d.preparationProgress, progress);
    }

    // --- texts ----------------------------------------------------------------------------

    void jobDates_data()
    {
        // Both columns are optional: no value on the left is a job without a date, and no value on
        // the right means that no date is shown.
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("shown");
        const auto some = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
        // A time without a zone is taken as local already, so the hour does not move.
        QTest::newRow("backend form, local") << some("2026-03-01 08:05:00") << some("01/03/2026 08:05");
        QTest::newRow("with T") << some("2026-03-01T08:05:00") << some("01/03/2026 08:05");
        // The seconds are cut off, not rounded: 03:04:59 stays 03:04.
        QTest::newRow("leading zeros") << some("2026-01-02 03:04:59") << some("02/01/2026 03:04");
        QTest::newRow("fraction") << some("2026-03-01 08:05:00.123456") << some("01/03/2026 08:05");
        // The Z marks UTC, so three hours are taken off: 08:05 becomes 05:05.
        QTest::newRow("utc to local") << some("2026-03-01 08:05:00Z") << some("01/03/2026 05:05");
        // Going back three hours from 01:30 crosses midnight and, here, the month too: 1 March
        // becomes 28 February.
        QTest::newRow("utc, day before here") << some("2026-03-01T01:30:00Z") << some("28/02/2026 22:30");
        // Two steps: 08:05 at +03:00 is 05:05 UTC, which is 02:05 in the test's zone.
        QTest::newRow("offset to local") << some("2026-03-01 08:05:00+03:00") << some("01/03/2026 02:05");
        // A date without a time counts as midnight of that day.
        QTest::newRow("date only") << some("2026-03-01") << some("01/03/2026 00:00");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty") << some("") << std::optional<QString>();
        QTest::newRow("blank") << some("   ") << std::optional<QString>();
        QTest::newRow("unreadable") << some("amanha") << std::optional<QString>();
        // An impossible day is refused and does not roll over into March.
        QTest::newRow("no such day") << some("2026-02-30 08:00:00") << std::optional<QString>();
        // The text is not trimmed first, so one blank at the end makes the date unreadable.
        QTest::newRow("second blank left") << some("2026-03-01 08:05:00 ") << std::optional<QString>();
    }
    void jobDates()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, shown);
        QCOMPARE(rules::jobDateText(text), shown);
    }

    // The whole list is compared, so the order of the rows matters and a row too many fails as
    // surely as a missing one.
    void statusRows_data()
    {
        QTest::addColumn<ImportJobModel>("job");
        QTest::addColumn<bool>("manualLook");
        QTest::addColumn<StatusRows>("rows");

        QTest::newRow("status only") << job(1, "pending") << false << StatusRows{{"Status", "Na fila"}};
        ImportJobModel queued = job(1, "checking_link");
        // Position 0 is a real value, distinct from having no position, and must still get its
        // row.
        queued.queuePosition = 0;
        queued.estimatedItems = 900;
        QTest::newRow("queue 0 is shown, estimate")
            << queued << false
            << StatusRows{
                   {"Status", "Verificando lista"}, {"Posicao na fila", "0"}, {"Itens estimados", "900"}};
        // Capitals do not matter for the status row, which lower-cases the status before choosing
        // its text.
        ImportJobModel counted = job(1, "IMPORTING");
        counted.importedCount = 40;
        counted.movieCount = 25;
        counted.seriesCount = 10;
        counted.liveCount = 5;
        QTest::newRow("imported, status lower-cased")
            << counted << false
            << StatusRows{{"Status", "Importando catalogo"},
                          {"Importados", "40 (25 filmes, 10 series, 5 TV)"}};
        QTest::newRow("checking") << job(1, "checking") << false << StatusRows{{"Status", "Processando"}};
        // An empty status gets the same general text as one without a wording of its own.
        QTest::newRow("unknown") << job(1, "") << false << StatusRows{{"Status", "Processando"}};
        QTest::newRow("downloading") << job(1, "downloading") << false
                                     << StatusRows{{"Status", "Baixando lista"}};

        // Both dates are set a day apart to show that the finish wins over the update: the row
        // expects 1 March, not 2 March.
        ImportJobModel fresh = manualJob(1, "finished");
        fresh.newMovieCount = 3;
        fresh.newSeriesCount = 12;
        fresh.finishedAt = QStringLiteral("2026-03-01 08:05:00");
        fresh.updatedAt = QStringLiteral("2026-03-02 09:00:00");
        QTest::newRow("new items, when")
            << fresh << true
            << StatusRows{{"Status", "Concluida"},
                          {"Itens novos", QStringLiteral("3 filmes, 12 episódios")},
                          {"Quando", "01/03/2026 08:05"}};
        // The same job as above, with just the look changed: the new items stay and the date goes.
        QTest::newRow("no when in the onboarding look")
            << fresh << false
            << StatusRows{{"Status", "Concluida"}, {"Itens novos", QStringLiteral("3 filmes, 12 episódios")}};
        // The job has a finish date but failed, so no date row appears. Kinds without new items
        // are left out of the text, which leaves the channels alone.
        ImportJobModel liveOnly = manualJob(1, "failed");
        liveOnly.newLiveCount = 4;
        liveOnly.finishedAt = QStringLiteral("2026-03-01 08:05:00");
        QTest::newRow("new channels, no when before the end")
            << liveOnly << true << StatusRows{{"Status", "Interrompida"}, {"Itens novos", "4 TV"}};
        // The count is set, but the job's origin is a first import, where a count of new items is
        // not shown.
        ImportJobModel onboardingNew = job(1, "finished");
        onboardingNew.newMovieCount = 3;
        QTest::newRow("new items only for a re-import")
            << onboardingNew << false << StatusRows{{"Status", "Concluida"}};
        // With no finish date the update date steps in; 12:00 UTC reads 09:00 in the test's zone.
        ImportJobModel updatedOnly = manualJob(1, "finished");
        updatedOnly.updatedAt = QStringLiteral("2026-03-02T12:00:00Z");
        QTest::newRow("when from the update")
            << updatedOnly << true << StatusRows{{"Status", "Concluida"}, {"Quando", "02/03/2026 09:00"}};
        ImportJobModel undated = manualJob(1, "finished");
        // A date that cannot be read drops its row instead of showing the raw text.
        undated.finishedAt = QStringLiteral("ontem");
        QTest::newRow("no readable date") << undated << true << StatusRows{{"Status", "Concluida"}};
    }
    void statusRows()
    {
        QFETCH(ImportJobModel, job);
        QFETCH(bool, manualLook);
        QFETCH(StatusRows, rows);
        QCOMPARE(rules::statusRowsFor(job, manualLook), rows);
    }

    void statusTitles_data()
    {
        QTest::addColumn<ImportJobModel>("job");
        QTest::addColumn<QString>("title");
        // For a finished job the origin picks the title: this row and the next differ in nothing
        // else.
        QTest::newRow("finished re-import")
            << manualJob(1, "finished") << QStringLiteral("Atualização concluída");
        QTest::newRow("finished first import") << job(1, "finished") << "Catalogo concluido.";
        QTest::newRow("failed") << manualJob(1, "failed") << "A ultima importacao foi interrompida.";
        QTest::newRow("running") << job(1, "pending") << "Importacao em andamento.";
        // The title compares the status as it is written, unlike the status row, so capitals fall
        // through to the title of a running import.
        QTest::newRow("not finished in capitals") << manualJob(1, "FINISHED") << "Importacao em andamento.";
    }
    void statusTitles()
    {
        QFETCH(ImportJobModel, job);
        QFETCH(QString, title);
        QCOMPARE(rules::statusTitleFor(job), title);
    }
};

// The rules draw nothing, so an application object without a GUI is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(ImportOverlayRulesTest)
#include "tst_import_overlay_rules.moc"
