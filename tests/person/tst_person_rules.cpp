// The person page's texts as tables: the department labels, the birth year,
// the biography's fallbacks, the picture chosen (and the addresses it never
// loads), the credit lines, and the title page's cast row and similar line.

#include "controller/person/PersonPageRules.h"

#include <QTest>

using namespace telvora;
using namespace telvora::person_page;

using OptText = std::optional<QString>;
// Table cells travel between addColumn, newRow and QFETCH by meta type, so a type used as a column
// has to be known to Qt's meta-type system. The image type appears only inside a QList; declaring
// the element type covers that list as well.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(telvora::PersonImageModel)

namespace {

// A null pointer gives an absent value, while "" gives a present but empty string. The tables
// depend on the difference: the birthday rows "empty" and "none" feed the two cases separately.
OptText text(const char *value)
{
    return value ? OptText(QString::fromUtf8(value)) : std::nullopt;
}

// Either address may be nullptr to leave it absent, so a row can offer an image with only a remote
// address or only a public one.
PersonImageModel image(const char *publicUrl, const char *remoteUrl, bool primary)
{
    PersonImageModel i;
    i.publicUrl = text(publicUrl);
    i.remoteUrl = text(remoteUrl);
    i.isPrimary = primary;
    return i;
}

// The id defaults to 1 so that the rows about roles and order need not mention it. The checks on
// opening a page pass their own id, including an absent one.
ContentContributorModel contributor(const QString &name, const QString &role, std::optional<qint64> id = 1)
{
    ContentContributorModel c;
    c.name = name;
    c.role = role;
    c.entityTmdbId = id;
    return c;
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data builds the table, and the slot without the
// suffix then runs once per row, reading that row's cells with QFETCH. Slots that have no _data
// partner run once.
class TestPersonRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void department_data()
    {
        QTest::addColumn<OptText>("department");
        QTest::addColumn<QString>("label");
        // The keys are written exactly as the lookup expects them, case included, and each one
        // also serves as its row's name in the test output. They stay plain C strings because
        // newRow takes a const char pointer.
        const QList<std::pair<const char *, const char *>> known{
            {"Acting", "Atuacao"},
            {"Directing", "Direcao"},
            {"Writing", "Roteiro"},
            {"Production", "Producao"},
            {"Sound", "Som"},
            {"Camera", "Fotografia"},
            {"Editing", "Edicao"},
            {"Art", "Arte"},
            {"Costume & Make-Up", "Figurino e maquiagem"},
            {"Visual Effects", "Efeitos visuais"},
            {"Crew", "Equipe tecnica"},
        };
        for (const auto &[from, to] : known)
            QTest::newRow(from) << text(from) << QString::fromUtf8(to);
        // Padding is removed before the lookup, so "  Acting " still finds its label.
        QTest::newRow("known, padded") << text("  Acting ") << QStringLiteral("Atuacao");
        // A department without a label is shown as it came, minus the padding, and is not replaced
        // by the generic word.
        QTest::newRow("other, trimmed") << text("  Lighting  ") << QStringLiteral("Lighting");
        // The lookup is case-sensitive: "acting" misses the "Acting" entry and passes through
        // untranslated.
        QTest::newRow("case differs: as it came") << text("acting") << QStringLiteral("acting");
        // After trimming nothing is left, so blank text ends at the same "Pessoa" as an absent
        // department.
        QTest::newRow("blank") << text("   ") << QStringLiteral("Pessoa");
        QTest::newRow("none") << OptText() << QStringLiteral("Pessoa");
    }
    void department()
    {
        QFETCH(OptText, department);
        QFETCH(QString, label);
        QCOMPARE(departmentLabel(department), label);
    }

    void birthday_data()
    {
        QTest::addColumn<OptText>("birthday");
        // The year is the strict reading, present only when the text starts with four digits. The
        // pill is the lenient one: the year if there is one, else the text itself.
        QTest::addColumn<OptText>("year");
        QTest::addColumn<OptText>("pill");
        QTest::newRow("full date") << text("1970-03-21") << text("1970") << text("1970");
        QTest::newRow("year only") << text("1970") << text("1970") << text("1970");
        // The text does not begin with a digit, so there is no year, yet the pill still shows "c.
        // 1970" in full instead of dropping what is known.
        QTest::newRow("circa") << text("c. 1970") << OptText() << text("c. 1970");
        QTest::newRow("three digits") << text("970") << OptText() << text("970");
        QTest::newRow("digits after a letter") << text("a1970") << OptText() << text("a1970");
        // Falling back to the raw text stops at an empty string: the pill is absent, not present
        // and empty.
        QTest::newRow("empty") << text("") << OptText() << OptText();
        QTest::newRow("none") << OptText() << OptText() << OptText();
    }
    void birthday()
    {
        QFETCH(OptText, birthday);
        QFETCH(OptText, year);
        QFETCH(OptText, pill);
        QCOMPARE(birthYear(birthday), year);
        QCOMPARE(birthdayText(birthday), pill);
    }

    void biographyFallbacks_data()
    {
        // Separates a missing person from a person without a biography. Both must reach the same
        // fallback texts.
        QTest::addColumn<bool>("withPerson");
        QTest::addColumn<OptText>("text");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("shown");
        const QString queuedText = QStringLiteral(
            "A ficha desta pessoa esta sendo enriquecida em segundo plano. As participacoes locais ja podem "
            "ser navegadas enquanto os dados do TMDb chegam.");
        const QString plain = QStringLiteral("Biografia ainda nao disponivel.");
        // The person is queued here too, which shows that a biography of their own wins over the
        // queue message.
        QTest::newRow("own, trimmed")
            << true << text("  Nasceu em Recife. ") << true << QStringLiteral("Nasceu em Recife.");
        // Whitespace alone, a line break included, counts as no biography, so the choice falls to
        // the queued flag.
        QTest::newRow("blank, queued") << true << text(" \n ") << true << queuedText;
        QTest::newRow("none, queued") << true << OptText() << true << queuedText;
        QTest::newRow("none") << true << OptText() << false << plain;
        QTest::newRow("no person, queued") << false << OptText() << true << queuedText;
        QTest::newRow("no person") << false << OptText() << false << plain;
    }
    void biographyFallbacks()
    {
        QFETCH(bool, withPerson);
        // This declares a local variable named text, which hides the helper function of that name
        // for the rest of the slot.
        QFETCH(OptText, text);
        QFETCH(bool, queued);
        QFETCH(QString, shown);
        std::optional<PersonModel> person;
        if (withPerson) {
            person = PersonModel{};
            person->biography = text;
        }
        QCOMPARE(biography(person, queued), shown);
    }

    // The picture: the person's own, else the primary or first image (public
    // before remote), else the title page's; an address that is not http or
    // https is passed over at every step.
    void shownPicture_data()
    {
        QTest::addColumn<bool>("withPerson");
        QTest::addColumn<OptText>("profile");
        QTest::addColumn<QList<PersonImageModel>>("images");
        QTest::addColumn<OptText>("fallback");
        QTest::addColumn<OptText>("shown");
        const OptText fallback = text("http://127.0.0.1/t/p/w185/pp0001.jpg");
        // The primary image stands second and has only a remote address. A row that yields
        // primary.jpg therefore shows both that the flag beats the position and that the remote
        // address is used when the public one is absent.
        const QList<PersonImageModel> two{image("http://h/first.jpg", nullptr, false),
                                          image(nullptr, "https://h/primary.jpg", true)};
        QTest::newRow("own picture") << true << text("https://h/own.jpg") << two << fallback
                                     << text("https://h/own.jpg");
        QTest::newRow("primary image, remote address")
            << true << OptText() << two << fallback << text("https://h/primary.jpg");
        // No image carries the primary flag, so the first one is taken. It has both addresses, and
        // the public a.jpg wins over the remote b.jpg.
        QTest::newRow("no primary: the first")
            << true << OptText() << QList<PersonImageModel>{image("http://h/a.jpg", "http://h/b.jpg", false)}
            << fallback << text("http://h/a.jpg");
        QTest::newRow("no person, no image: the title page's")
            << false << OptText() << QList<PersonImageModel>{} << fallback << fallback;
        QTest::newRow("nothing at all")
            << false << OptText() << QList<PersonImageModel>{} << OptText() << OptText();
        // A refused picture of the person's own does not end the search; it moves on to the images
        // and finds the primary one there.
        QTest::newRow("file: picture passed over")
            << true << text("file:///etc/passwd") << two << fallback << text("https://h/primary.jpg");
        // Each candidate is refused, the title page's included, so the result is absent and not
        // the last address tried.
        QTest::newRow("qrc: image and data: fallback")
            << true << OptText() << QList<PersonImageModel>{image("qrc:/Telvora/assets/x.png", nullptr, true)}
            << text("data:image/png;base64,AAAA") << OptText();
        // The check is made per address, not per image: a refused public address still leaves the
        // same image's remote one in play.
        QTest::newRow("file: public address, https remote")
            << false << OptText()
            << QList<PersonImageModel>{image("file:///tmp/a.jpg", "https://h/r.jpg", true)} << fallback
            << text("https://h/r.jpg");
        // A server-relative path has no scheme and is refused like a foreign one. It is not
        // completed with a host.
        QTest::newRow("a bare path falls back")
            << true << text("/t/p/w185/pp.jpg") << QList<PersonImageModel>{} << fallback << fallback;
    }
    void shownPicture()
    {
        QFETCH(bool, withPerson);
        QFETCH(OptText, profile);
        QFETCH(QList<PersonImageModel>, images);
        QFETCH(OptText, fallback);
        QFETCH(OptText, shown);
        PersonDetailModel detail;
        // Without a person there is nowhere to put the profile address, so the rows with false
        // leave that column absent.
        if (withPerson) {
            detail.person = PersonModel{};
            detail.person->profileUrl = profile;
        }
        detail.images = images;
        QCOMPARE(shownImage(detail, fallback), shown);
    }

    void loadableAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/a.jpg") << true;
        // The scheme is compared without regard to case, and the address comes back as it was
        // written, not lowercased.
        QTest::newRow("https, upper case") << QStringLiteral("HTTPS://image.tmdb.org/a.jpg") << true;
        QTest::newRow("file") << QStringLiteral("file:///home/user/.ssh/id_rsa") << false;
        QTest::newRow("qrc") << QStringLiteral("qrc:/Telvora/assets/icone_trakt.png") << false;
        // Qt also opens resources through a ":/" path that carries no scheme, so this form needs a
        // row of its own beside qrc.
        QTest::newRow("resource path") << QStringLiteral(":/assets/fonts/x.ttf") << false;
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA") << false;
        // The scheme alone is not enough: three slashes leave the host empty, and the address is
        // refused.
        QTest::newRow("http without host") << QStringLiteral("http:///a.jpg") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void loadableAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QCOMPARE(loadableImageUrl(url).has_value(), loads);
        // Only an accepted address may be dereferenced, since a refused one is an empty optional.
        // The comparison shows that the accepted text is returned unchanged.
        if (loads)
            QCOMPARE(*loadableImageUrl(url), url);
    }

    void names()
    {
        PersonDetailModel detail;
        QCOMPARE(shownName(detail, QStringLiteral("Do titulo")), QStringLiteral("Do titulo"));
        detail.person = PersonModel{};
        // A record with a person shows its name, even an empty one.
        QCOMPARE(shownName(detail, QStringLiteral("Do titulo")), QString());
        // At most three other names are joined, in the order given; the fourth, "D", is dropped
        // without any mark.
        QCOMPARE(alsoKnownAsLine(
                     {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}),
                 QStringLiteral("A  |  B  |  C"));
        QCOMPARE(alsoKnownAsLine({}), QString());
    }

    void pills()
    {
        PersonModel person;
        person.birthday = QStringLiteral("c. 1970");
        person.placeOfBirth = QStringLiteral("Recife");
        // Shown with one decimal, so 12.345 becomes "12.3" in the list below.
        person.popularity = 12.345;
        const QList<MetaPill> all = metaPills(person, true);
        // Whole pills are compared in order: birth, place, popularity, and the queue notice last.
        // The expected list sits in parentheses because QCOMPARE is a macro and would otherwise
        // split its arguments at the commas inside the braces.
        QCOMPARE(
            all,
            (QList<MetaPill>{
                {QStringLiteral("cake"), QStringLiteral("c. 1970"), QStringLiteral("Ano de nascimento")},
                {QStringLiteral("place"), QStringLiteral("Recife"), QStringLiteral("Local de nascimento")},
                {QStringLiteral("trending_up"), QStringLiteral("12.3"),
                 QStringLiteral("Popularidade no TMDb")},
                {QStringLiteral("sync"), QStringLiteral("Atualizando"),
                 QStringLiteral("Atualizacao em segundo plano")},
            }));
        // Nothing known and not queued: no pills; queued without a person:
        // only "Atualizando".
        QVERIFY(metaPills(PersonModel{}, false).isEmpty());
        // The queue notice does not depend on a person being present, so one pill remains.
        QCOMPARE(metaPills(std::nullopt, true).size(), 1);
        QCOMPARE(tmdbEmptyText(true),
                 QStringLiteral("A filmografia esta sendo atualizada em segundo plano."));
        QCOMPARE(tmdbEmptyText(false),
                 QStringLiteral("O TMDb ainda nao retornou participacoes para esta pessoa."));
    }

    void creditLines_data()
    {
        QTest::addColumn<OptText>("character");
        QTest::addColumn<OptText>("job");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("line");
        // All three sources are filled and the character wins; the job and then the role are
        // consulted only when what comes before them gives no text.
        QTest::newRow("character") << text("Capitao") << text("Director") << QStringLiteral("cast")
                                   << QStringLiteral("Capitao");
        QTest::newRow("job") << OptText() << text("Screenplay") << QStringLiteral("crew")
                             << QStringLiteral("Screenplay");
        // An empty character counts as absent; otherwise the card would show a blank line instead
        // of "Editor".
        QTest::newRow("empty character, job")
            << text("") << text("Editor") << QStringLiteral("crew") << QStringLiteral("Editor");
        QTest::newRow("director") << OptText() << OptText() << QStringLiteral("director")
                                  << QStringLiteral("Direcao");
        QTest::newRow("creator") << OptText() << OptText() << QStringLiteral("creator")
                                 << QStringLiteral("Criacao");
        QTest::newRow("crew") << OptText() << OptText() << QStringLiteral("crew")
                              << QStringLiteral("Equipe tecnica");
        QTest::newRow("cast") << OptText() << OptText() << QStringLiteral("cast") << QStringLiteral("Elenco");
        // An empty role takes the same label as "cast", so the line is never left blank in these
        // rows.
        QTest::newRow("no role") << OptText() << OptText() << QString() << QStringLiteral("Elenco");
    }
    void creditLines()
    {
        QFETCH(OptText, character);
        QFETCH(OptText, job);
        QFETCH(QString, role);
        QFETCH(QString, line);
        QCOMPARE(creditRoleText(character, job, role), line);
    }

    void creditExtras()
    {
        PersonTmdbCreditModel credit;
        credit.mediaType = QStringLiteral("tv");
        credit.releaseYear = 2004;
        QCOMPARE(tmdbCreditExtra(credit), QStringLiteral("2004  |  Serie"));
        credit.mediaType = QStringLiteral("movie");
        // Dropping the year has to drop the separator too, leaving "Filme" alone and not "  |
        // Filme".
        credit.releaseYear.reset();
        QCOMPARE(tmdbCreditExtra(credit), QStringLiteral("Filme"));
        CatalogItemModel item;
        // A library credit shows only its year, so without one the line is empty.
        QCOMPARE(localCreditExtra(item), QString());
        item.releaseYear = 1999;
        QCOMPARE(localCreditExtra(item), QStringLiteral("1999"));
        // The rating is rounded to one decimal, not cut: 7.46 gives "7.5". An absent rating gives
        // an empty string, not a zero.
        QCOMPARE(ratingText(7.46), QStringLiteral("7.5"));
        QCOMPARE(ratingText(std::nullopt), QString());
    }

    // The title page's cast row keeps cast, directors and creators in order,
    // at most 24; only a TMDB id of 1 or more opens a page.
    void castRow()
    {
        // Six people go in and three come out. "crew" and "writer" are not kept roles, and "Cast"
        // with a capital is dropped because the role is matched exactly.
        QList<ContentContributorModel> all{contributor(QStringLiteral("Ana"), QStringLiteral("cast")),
                                           contributor(QStringLiteral("Rui"), QStringLiteral("crew")),
                                           contributor(QStringLiteral("Lia"), QStringLiteral("director")),
                                           contributor(QStringLiteral("Edu"), QStringLiteral("Cast")),
                                           contributor(QStringLiteral("Ivo"), QStringLiteral("writer")),
                                           contributor(QStringLiteral("Bia"), QStringLiteral("creator"))};
        QStringList shown;
        for (const ContentContributorModel &c : castPeople(all))
            shown << c.name;
        QCOMPARE(shown, (QStringList{QStringLiteral("Ana"), QStringLiteral("Lia"), QStringLiteral("Bia")}));

        QList<ContentContributorModel> many;
        // P0 is crew and the other 29 are cast. The filter runs before the limit, so the row holds
        // P1 to P24; cutting to 24 first would leave only 23 people, ending at P23.
        for (int i = 0; i < 30; ++i)
            many << contributor(QStringLiteral("P%1").arg(i),
                                i == 0 ? QStringLiteral("crew") : QStringLiteral("cast"));
        const QList<ContentContributorModel> row = castPeople(many);
        QCOMPARE(row.size(), 24);
        QCOMPARE(row.first().name, QStringLiteral("P1"));
        QCOMPARE(row.last().name, QStringLiteral("P24"));

        // The boundary is tested from both sides: 1 opens a page, while 0, a negative id and an
        // absent id do not. The empty name shows that only the id matters here.
        QVERIFY(opensPersonPage(contributor(QString(), QStringLiteral("cast"), 1)));
        QVERIFY(!opensPersonPage(contributor(QString(), QStringLiteral("cast"), 0)));
        QVERIFY(!opensPersonPage(contributor(QString(), QStringLiteral("cast"), -5)));
        QVERIFY(!opensPersonPage(contributor(QString(), QStringLiteral("cast"), std::nullopt)));
    }

    void similarLines()
    {
        // One item is changed step by step through the four combinations of year and category. The
        // " - " may appear only while both are present.
        CatalogItemModel item;
        QCOMPARE(similarLine(item), QString());
        item.releaseYear = 2010;
        QCOMPARE(similarLine(item), QStringLiteral("2010"));
        item.categoryName = QStringLiteral("Acao");
        QCOMPARE(similarLine(item), QStringLiteral("2010 - Acao"));
        item.releaseYear.reset();
        QCOMPARE(similarLine(item), QStringLiteral("Acao"));
        // An empty category name counts as none, so no stray separator is left behind.
        item.categoryName = QString();
        QCOMPARE(similarLine(item), QString());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The .moc include below supplies
// the meta-object code of a Q_OBJECT class declared in a source file, and has to come after the
// class.
QTEST_GUILESS_MAIN(TestPersonRules)
#include "tst_person_rules.moc"
