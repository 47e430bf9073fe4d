// The probe's verdict as QML will read it: every property readable, none
// writable, the kind comparable against its QML enum and a missing value
// undefined.

#include "service/probe/OnboardingM3uProbeResult.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace telvora;

Q_DECLARE_METATYPE(telvora::OnboardingM3uProbeResult)

class ProbeResultQmlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void propertiesAreReadOnly();
    void readFromQml_data();
    void readFromQml();
};

void ProbeResultQmlTest::propertiesAreReadOnly()
{
    const QMetaObject &meta = OnboardingM3uProbeResult::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        QVERIFY2(!meta.property(i).isWritable(), meta.property(i).name());
        names << QString::fromLatin1(meta.property(i).name());
    }
    QCOMPARE(names,
             (QStringList{"kind", "ok", "title", "message", "host", "username", "status", "expiresAt",
                          "maxConnections", "activeConnections", "liveCategories", "vodCategories",
                          "seriesCategories"}));
}

void ProbeResultQmlTest::readFromQml_data()
{
    QTest::addColumn<OnboardingM3uProbeResult>("result");
    QTest::addColumn<QString>("kind"); // the QML enum value's name it equals
    QTest::addColumn<QVariantMap>("expected");

    OnboardingM3uProbePanel said;
    said.status = QStringLiteral("Active");
    said.expiresAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    said.maxConnections = 2;
    said.activeConnections = 0;
    said.vodCategories = 12;
    QTest::newRow("panel") << OnboardingM3uProbeResult::panelAnswered(
        true, QStringLiteral("painel.example.com"), QStringLiteral("ana"), said)
                           << "Xtream"
                           << QVariantMap{{"ok", true},
                                          {"title", QStringLiteral("Lista encontrada")},
                                          {"host", QStringLiteral("painel.example.com")},
                                          {"username", QStringLiteral("ana")},
                                          {"status", QStringLiteral("Active")},
                                          {"expiresAtUtc", QStringLiteral("2026-01-01T00:00:00.000Z")},
                                          {"maxConnections", 2},
                                          {"activeConnections", 0},
                                          {"liveCategories", QStringLiteral("undefined")},
                                          {"vodCategories", 12},
                                          {"seriesCategories", QStringLiteral("undefined")}};
    QTest::newRow("list") << OnboardingM3uProbeResult::m3uFound(QStringLiteral("lista.example.com")) << "M3u"
                          << QVariantMap{{"ok", true},
                                         {"title", QStringLiteral("Lista M3U encontrada")},
                                         {"host", QStringLiteral("lista.example.com")},
                                         {"username", QStringLiteral("undefined")},
                                         {"status", QStringLiteral("undefined")},
                                         {"expiresAtUtc", QStringLiteral("undefined")},
                                         {"maxConnections", QStringLiteral("undefined")}};
    QTest::newRow("invalid link") << OnboardingM3uProbeResult::invalidLink() << "Invalid"
                                  << QVariantMap{{"ok", false},
                                                 {"title", QStringLiteral("Link invalido")},
                                                 {"host", QStringLiteral("undefined")}};
}

void ProbeResultQmlTest::readFromQml()
{
    QFETCH(OnboardingM3uProbeResult, result);
    QFETCH(QString, kind);
    QFETCH(QVariantMap, expected);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Telvora
        QtObject {
            property var result
            function read(name) {
                if (name === "expiresAtUtc")
                    return result.expiresAt === undefined ? "undefined" : result.expiresAt.toISOString()
                const value = result[name]
                return value === undefined ? "undefined" : value
            }
            function kindIs(name) { return result.kind === OnboardingM3uProbe[name] }
        }
    )",
                      QUrl(QStringLiteral("qrc:/telvora_test/ProbeResult.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(object);
    object->setProperty("result", QVariant::fromValue(result));

    for (const QString &name : {QStringLiteral("Invalid"), QStringLiteral("M3u"), QStringLiteral("Xtream")}) {
        QVariant is;
        QVERIFY(QMetaObject::invokeMethod(object.get(), "kindIs", Q_RETURN_ARG(QVariant, is),
                                          Q_ARG(QVariant, name)));
        QVERIFY2(is.toBool() == (name == kind), qPrintable(name));
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVariant value;
        QVERIFY(QMetaObject::invokeMethod(object.get(), "read", Q_RETURN_ARG(QVariant, value),
                                          Q_ARG(QVariant, it.key())));
        QVERIFY2(value.toString() == it.value().toString(),
                 qPrintable(it.key() + QStringLiteral(": ") + value.toString()));
    }
}

QTEST_MAIN(ProbeResultQmlTest)
#include "tst_probe_result_qml.moc"
