// The settings overlay's texts and avatar addresses.

#include "controller/settings/SettingsRules.h"

#include <QTest>

using namespace telvora;
using namespace telvora::settings_view;

// Checks free functions that build the overlay's texts, avatar addresses and progress values,
// mostly by exact comparison of the result. Each slot ending in _data fills a table, and Qt Test
// then runs the slot of the same name without that ending once per row, handing over the values
// through QFETCH by column name. The avatar options and the fixed texts have no table and are
// compared in place. The slots share no state, so they can run alone or in any order.
class SettingsRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void avatarSeed_data();
    void avatarSeed();
    void avatarOptions();
    void uriComponent_data();
    void uriComponent();
    void pngAvatar_data();
    void pngAvatar();
    void codeExpiry_data();
    void codeExpiry();
    void codeField_data();
    void codeField();
    void texts();
};

void SettingsRulesTest::avatarSeed_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("editedId"); // -1: a new profile
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("seed");

    QTest::newRow("new profile") << "joao" << "Ana" << qint64(-1) << 1 << "joao-Ana-novo-1";
    // Only the outer blanks go: "  Ana Maria " becomes "Ana Maria", and the inner blank stays,
    // since encoding is a later step of the address.
    QTest::newRow("name trimmed") << "joao" << "  Ana Maria " << qint64(-1) << 2 << "joao-Ana Maria-novo-2";
    QTest::newRow("empty login and name") << "" << "" << qint64(-1) << 3 << "novo-3";
    // A login of blanks counts as empty once trimmed, and its hyphen goes with it. The seed is
    // therefore "Ana-novo-0" and not "-Ana-novo-0".
    QTest::newRow("blank login dropped") << "  " << "Ana" << qint64(-1) << 0 << "Ana-novo-0";
    // The id of an edited profile takes the place of "novo", which gives "joao-Rui-12-0".
    QTest::newRow("edited profile") << "joao" << "Rui" << qint64(12) << 0 << "joao-Rui-12-0";
}

void SettingsRulesTest::avatarSeed()
{
    QFETCH(QString, login);
    QFETCH(QString, name);
    QFETCH(qint64, editedId);
    QFETCH(int, counter);
    QFETCH(QString, seed);
    const std::optional<qint64> edited = editedId < 0 ? std::nullopt : std::optional<qint64>(editedId);
    // The namespace must be spelled out, because inside this class the plain name finds the test
    // slot first.
    QCOMPARE(settings_view::avatarSeed(login, name, edited, counter), seed);
}

void SettingsRulesTest::avatarOptions()
{
    const QStringList options =
        settings_view::avatarOptions(QStringLiteral("http://av.test/"), QStringLiteral("joao"), QStringLiteral("Ana"),
                                     std::nullopt, 1);
    // A failed QCOMPARE leaves the slot, so at(i) below is reached only with eight entries and
    // cannot run past the end.
    QCOMPARE(options.size(), 8);
    QCOMPARE(options.first(), QStringLiteral("http://av.test/shapes/png?seed=joao-Ana-novo-1-0&size=96"));
    // The order is part of the check: the index picks the style and also ends the seed, so entry 4
    // is pixel-art with "joao-Ana-novo-1-4".
    const QStringList styles{"shapes", "personas", "adventurer", "bottts",
                             "pixel-art", "thumbs", "notionists", "fun-emoji"};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(options.at(i), QStringLiteral("http://av.test/%1/png?seed=joao-Ana-novo-1-%2&size=96")
                                    .arg(styles.at(i))
                                    .arg(i));
    // A blank inside the seed travels encoded.
    const QStringList spaced = settings_view::avatarOptions(QStringLiteral("http://av.test/"), QStringLiteral("joao"),
                                                            QStringLiteral("Ana Maria"), std::nullopt, 1);
    QCOMPARE(spaced.first(), QStringLiteral("http://av.test/shapes/png?seed=joao-Ana%20Maria-novo-1-0&size=96"));
}

void SettingsRulesTest::uriComponent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");

    // These are the characters JavaScript's encodeURIComponent leaves alone.
    // QUrl::toPercentEncoding would by default also encode "!", "*", "'" and the parentheses.
    QTest::newRow("unreserved") << "AZaz09-_.!~*'()" << "AZaz09-_.!~*'()";
    QTest::newRow("blank") << "a b" << "a%20b";
    QTest::newRow("query characters") << "a&b=c?d/e#f+g" << "a%26b%3Dc%3Fd%2Fe%23f%2Bg";
    QTest::newRow("accented, two bytes") << QString::fromUtf8("João") << "Jo%C3%A3o";
    // One character outside the basic plane is two UTF-16 units in a QString but one UTF-8
    // sequence of four bytes. Encoding the halves one by one would give other bytes.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x98\x80") << "%F0%9F%98%80";
    QTest::newRow("percent") << "100%" << "100%25";
}

void SettingsRulesTest::uriComponent()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(encodeUriComponent(text), encoded);
}

void SettingsRulesTest::pngAvatar_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("editable");

    QTest::newRow("svg") << "http://av.test/shapes/svg?seed=a" << "http://av.test/shapes/png?seed=a";
    // The first "/svg?" is replaced and the second, inside the query, stays.
    QTest::newRow("first only") << "http://av.test/svg?x/svg?y" << "http://av.test/png?x/svg?y";
    QTest::newRow("png kept") << "http://av.test/shapes/png?seed=a" << "http://av.test/shapes/png?seed=a";
    // Without the "?" right after it, "svg" is not taken for the format part, so the address comes
    // back unchanged.
    QTest::newRow("svg without a query") << "http://av.test/a/svg" << "http://av.test/a/svg";
}

void SettingsRulesTest::pngAvatar()
{
    QFETCH(QString, stored);
    QFETCH(QString, editable);
    QCOMPARE(pngAvatarAddress(stored), editable);
}

void SettingsRulesTest::codeExpiry_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("progress");

    QTest::newRow("just sent") << 900 << "Expira em 15:00" << 1.0;
    QTest::newRow("one second on") << 899 << "Expira em 14:59" << 899.0 / 900;
    // 65 seconds are 1 minute and 5 seconds, both padded to two digits. The progress is the share
    // of a 900 second lifetime that is left.
    QTest::newRow("65 s") << 65 << "Expira em 01:05" << 65.0 / 900;
    QTest::newRow("last second") << 1 << "Expira em 00:01" << 1.0 / 900;
    QTest::newRow("expired") << 0 << "Codigo expirado" << 0.0;
    QTest::newRow("below zero") << -3 << "Codigo expirado" << 0.0;
    // Only the progress is capped. The text still counts the real time: 1000 = 16 * 60 + 40.
    QTest::newRow("above the lifetime") << 1000 << "Expira em 16:40" << 1.0;
}

void SettingsRulesTest::codeExpiry()
{
    QFETCH(int, secondsLeft);
    QFETCH(QString, text);
    QFETCH(double, progress);
    QCOMPARE(codeExpiryText(secondsLeft), text);
    // QCOMPARE allows doubles a tiny relative difference, which suits 899.0 / 900, but an expected
    // 0.0 has to be met exactly.
    QCOMPARE(codeProgress(secondsLeft), progress);
}

void SettingsRulesTest::codeField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("digits") << "012345" << "012345";
    // The first six digits stay and the rest is cut.
    QTest::newRow("a seventh digit") << "0123456" << "012345";
    QTest::newRow("letters") << "12a3b" << "123";
    QTest::newRow("blanks and signs") << " 1-2 3+" << "123";
    // QChar::isDigit accepts these digits too, so the filter has to test for "0" to "9" itself.
    QTest::newRow("other scripts' digits") << QString::fromUtf8("١٢٣") << "";
}

void SettingsRulesTest::codeField()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(codeFieldText(typed), kept);
}

void SettingsRulesTest::texts()
{
    QCOMPARE(profileCountText(3, 5), QStringLiteral("3/5 perfis criados"));
    QCOMPARE(quotaLimitMessage(5), QStringLiteral("Limite de 5 perfis atingido para esta conta."));
    QCOMPARE(deleteQuestion(QStringLiteral("Rui")), QStringLiteral("Deseja excluir o perfil Rui?"));
    // The channel arrives in lower case and is shown with a capital: "alpha" gives "Alpha".
    QCOMPARE(versionText(QStringLiteral("0.8.0"), QStringLiteral("alpha")),
             QStringLiteral("Telvora 2.0 - versao 0.8.0 Alpha"));
}

QTEST_GUILESS_MAIN(SettingsRulesTest)
#include "tst_settings_rules.moc"
