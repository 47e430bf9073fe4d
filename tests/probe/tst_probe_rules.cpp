// The playlist probe's pure rules: the panel's address, and how panel values
// read as whole numbers and as an expiry.

#include "service/probe/OnboardingM3uProbeService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace telvora;

Q_DECLARE_METATYPE(telvora::OnboardingM3uProbeService::QueryParameters)

namespace {

// The value of "v" in a JSON object written as text, so that numbers arrive
// as the panel's JSON gives them; "absent" is an object without "v".
QJsonValue jsonValue(const QByteArray &json)
{
    if (json == "absent")
        return QJsonObject().value(QStringLiteral("v"));
    const QJsonObject object = QJsonDocument::fromJson("{\"v\":" + json + "}").object();
    Q_ASSERT(object.contains(QStringLiteral("v")));
    return object.value(QStringLiteral("v"));
}

} // namespace

class ProbeRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaceFileName_data();
    void replaceFileName();
    void intValue_data();
    void intValue();
    void unixDate_data();
    void unixDate();
};

void ProbeRulesTest::replaceFileName_data()
{
    using Query = OnboardingM3uProbeService::QueryParameters;
    QTest::addColumn<QString>("link");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("expected"); // fully encoded

    const Query account{{QStringLiteral("username"), QStringLiteral("ana")},
                        {QStringLiteral("password"), QStringLiteral("s3nha")}};

    // The path.
    QTest::newRow("/get.php") << "http://painel.example.com/get.php?username=ana&password=s3nha&type=m3u"
                              << account
                              << QByteArray(
                                     "http://painel.example.com/player_api.php?username=ana&password=s3nha");
    QTest::newRow("/panel/get.php") << "http://painel.example.com/panel/get.php?x=1" << account
                                    << QByteArray("http://painel.example.com/panel/player_api.php"
                                                  "?username=ana&password=s3nha");
    QTest::newRow("empty path")
        << "http://painel.example.com?x=1" << account
        << QByteArray("http://painel.example.com/player_api.php?username=ana&password=s3nha");
    QTest::newRow("/") << "http://painel.example.com/" << account
                       << QByteArray("http://painel.example.com/player_api.php?username=ana&password=s3nha");
    QTest::newRow("/panel/") << "http://painel.example.com/panel/" << account
                             << QByteArray("http://painel.example.com/panel/player_api.php"
                                           "?username=ana&password=s3nha");
    QTest::newRow("an encoded slash stays inside its segment")
        << "http://painel.example.com/a%2Fb/get.php" << account
        << QByteArray("http://painel.example.com/a%2Fb/player_api.php?username=ana&password=s3nha");

    // What stays, and what the query becomes.
    QTest::newRow("scheme, user info, port and fragment stay")
        << "https://eu:segredo@painel.example.com:8443/get.php?type=m3u#fim" << account
        << QByteArray("https://eu:segredo@painel.example.com:8443/player_api.php"
                      "?username=ana&password=s3nha#fim");
    QTest::newRow("every reserved byte of a value is encoded")
        << "http://painel.example.com/get.php"
        << Query{{QStringLiteral("password"), QStringLiteral("a+b&c=d%e#f g\u00e9/?~_.-")}}
        << QByteArray(
               "http://painel.example.com/player_api.php?password=a%2Bb%26c%3Dd%25e%23f%20g%C3%A9%2F%3F~_.-");
    QTest::newRow("parameters in the order given")
        << "http://painel.example.com/get.php"
        << Query{{QStringLiteral("username"), QStringLiteral("ana")},
                 {QStringLiteral("password"), QStringLiteral("x")},
                 {QStringLiteral("action"), QStringLiteral("get_live_categories")}}
        << QByteArray(
               "http://painel.example.com/player_api.php?username=ana&password=x&action=get_live_categories");
    QTest::newRow("no parameters: no query") << "http://painel.example.com/get.php?a=1" << Query()
                                             << QByteArray("http://painel.example.com/player_api.php");
}

void ProbeRulesTest::replaceFileName()
{
    using Query = OnboardingM3uProbeService::QueryParameters;
    QFETCH(QString, link);
    QFETCH(Query, query);
    QFETCH(QByteArray, expected);

    const QUrl address = OnboardingM3uProbeService::_replaceFileName(QUrl(link),
                                                                     QStringLiteral("player_api.php"), query);
    QVERIFY(address.isValid());
    QCOMPARE(address.toEncoded(), expected);
}

void ProbeRulesTest::intValue_data()
{
    QTest::addColumn<QByteArray>("json");   // the value as the panel writes it
    QTest::addColumn<QVariant>("expected"); // qint64, or invalid for none

    const auto number = [](qint64 n) { return QVariant::fromValue(n); };
    QTest::newRow("number 2") << QByteArray("2") << number(2);
    QTest::newRow("text 2") << QByteArray("\"2\"") << number(2);
    QTest::newRow("text -3") << QByteArray("\"-3\"") << number(-3);
    QTest::newRow("text +4") << QByteArray("\"+4\"") << number(4);
    QTest::newRow("text 0") << QByteArray("\"0\"") << number(0);
    QTest::newRow("largest whole number")
        << QByteArray("\"9223372036854775807\"") << number(std::numeric_limits<qint64>::max());
    QTest::newRow("text 2.0") << QByteArray("\"2.0\"") << QVariant();
    QTest::newRow("number 2.5") << QByteArray("2.5") << QVariant();
    QTest::newRow("number with an exponent beyond whole numbers") << QByteArray("1e300") << QVariant();
    QTest::newRow("empty text") << QByteArray("\"\"") << QVariant();
    QTest::newRow("null") << QByteArray("null") << QVariant();
    QTest::newRow("absent") << QByteArray("absent") << QVariant();
    QTest::newRow("blank before the digits") << QByteArray("\" 2\"") << QVariant();
    QTest::newRow("sign alone") << QByteArray("\"-\"") << QVariant();
    QTest::newRow("hexadecimal") << QByteArray("\"0x10\"") << QVariant();
    QTest::newRow("digits of another script") << QByteArray("\"\xD9\xA3\"") << QVariant();
    QTest::newRow("past the largest whole number") << QByteArray("\"9223372036854775808\"") << QVariant();
    QTest::newRow("true") << QByteArray("true") << QVariant();
    QTest::newRow("list") << QByteArray("[2]") << QVariant();
}

void ProbeRulesTest::intValue()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);

    const std::optional<qint64> value = OnboardingM3uProbeService::_intValue(jsonValue(json));
    QCOMPARE(value.has_value(), expected.isValid());
    if (value)
        QCOMPARE(*value, expected.value<qint64>());
}

void ProbeRulesTest::unixDate_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("expected"); // invalid for none

    const QDateTime newYear(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("seconds as a number") << QByteArray("1767225600") << newYear;
    QTest::newRow("seconds as text") << QByteArray("\"1767225600\"") << newYear;
    QTest::newRow("one second") << QByteArray("1") << QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC);
    QTest::newRow("null") << QByteArray("null") << QDateTime();
    QTest::newRow("absent") << QByteArray("absent") << QDateTime();
    QTest::newRow("0") << QByteArray("0") << QDateTime();
    QTest::newRow("text 0") << QByteArray("\"0\"") << QDateTime();
    QTest::newRow("negative") << QByteArray("-86400") << QDateTime();
    QTest::newRow("empty text") << QByteArray("\"\"") << QDateTime();
    QTest::newRow("decimal number") << QByteArray("1767225600.5") << QDateTime();
    QTest::newRow("decimal text") << QByteArray("\"1767225600.0\"") << QDateTime();
    QTest::newRow("unlimited as text") << QByteArray("\"Unlimited\"") << QDateTime();
    QTest::newRow("too far to hold") << QByteArray("\"9223372036854775807\"") << QDateTime();
}

void ProbeRulesTest::unixDate()
{
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> value = OnboardingM3uProbeService::_unixDate(jsonValue(json));
    QCOMPARE(value.has_value(), expected.isValid());
    if (!value)
        return;
    QCOMPARE(value->toUTC(), expected);         // the same instant...
    QCOMPARE(value->timeSpec(), Qt::LocalTime); // ...shown in local time
}

QTEST_GUILESS_MAIN(ProbeRulesTest)
#include "tst_probe_rules.moc"
