// Every text field's controller keeps at most the field's limit, whatever
// reaches it (a paste into a field without a limit of its own included), and
// tells the field again what it kept when it holds more.

#include "controller/account/HistoryViewController.h"
#include "controller/home/HomeScreenController.h"
#include "controller/import_m3u/ImportRecoveryOverlayController.h"
#include "controller/onboarding/OnboardingFlowController.h"
#include "controller/settings/SettingsViewController.h"
#include "controller/trakt/TraktViewController.h"
#include "core/TextLimits.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;

namespace {

// A screen's controller, and the object of it that holds the fields (a tab's
// controller, or the screen's own).
struct Fields {
    std::unique_ptr<QObject> controller;
    // Points at `controller` or at a tab reached through it, without owning either, so it is valid
    // only while `controller` lives.
    QObject *holder = nullptr;
};

// Gives null for a name it doesn't know, which the test reports through its check of the holder.
// The settings names don't come here, because fieldsFor() takes them first.
std::unique_ptr<QObject> controllerFor(const QString &screen)
{
    if (screen == QLatin1String("trakt"))
        return std::make_unique<TraktViewController>();
    if (screen == QLatin1String("onboarding"))
        return std::make_unique<OnboardingFlowController>();
    if (screen == QLatin1String("history"))
        return std::make_unique<HistoryViewController>();
    if (screen == QLatin1String("import"))
        return std::make_unique<ImportRecoveryOverlayController>();
    return nullptr;
}

Fields fieldsFor(const QString &screen)
{
    if (screen.startsWith(QLatin1String("settings "))) {
        auto settings = std::make_unique<SettingsViewController>();
        // The cast gives both arms a common type, QObject *. A settings name other than "settings
        // identity" leads to the profiles tab.
        QObject *tab = screen == QLatin1String("settings identity")
            ? static_cast<QObject *>(settings->identity())
            : settings->profiles();
        // The move hands over ownership but leaves the object where it is, so `tab` still points
        // at it.
        return {std::move(settings), tab};
    }
    std::unique_ptr<QObject> controller = controllerFor(screen);
    // Read before the move below, which leaves `controller` null.
    QObject *holder = controller.get();
    return {std::move(controller), holder};
}

QString repeat(QChar c, qsizetype n)
{
    return QString(n, c);
}

} // namespace

class TextFieldLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldKeepsItsLimit_data();
    void fieldKeepsItsLimit();
};

// Builds 49 rows: four for each of the 12 fields in the table, then one for the history search
// alone. A new field needs one line in the table, and its screen must be known to fieldsFor().
void TextFieldLimitsTest::fieldKeepsItsLimit_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    const QChar a = QLatin1Char('a');
    const struct {
        const char *screen;
        const char *property;
        qsizetype limit;
    } fields[] = {
        {"settings identity", "ownerName", text_limits::name},
        {"settings identity", "login", text_limits::login},
        {"settings identity", "email", text_limits::email},
        {"settings profiles", "profileName", text_limits::name},
        {"settings identity", "currentPassword", text_limits::password},
        {"settings identity", "newPassword", text_limits::password},
        {"settings identity", "confirmPassword", text_limits::password},
        {"trakt", "usernameField", text_limits::traktUser},
        {"onboarding", "nameText", text_limits::name},
        {"onboarding", "linkText", text_limits::link},
        {"history", "searchText", text_limits::search},
        {"import", "linkText", text_limits::link},
    };
    for (const auto &f : fields) {
        QTest::addRow("%s %s: short text kept", f.screen, f.property)
            << f.screen << f.property << QStringLiteral("Ana") << QStringLiteral("Ana");
        // The limit itself still fits: nothing may be cut here, and the second write must stay
        // silent.
        QTest::addRow("%s %s: at its limit", f.screen, f.property)
            << f.screen << f.property << repeat(a, f.limit) << repeat(a, f.limit);
        // With a limit of 10 this pastes 203 characters and expects the first 10.
        QTest::addRow("%s %s: a paste past its limit", f.screen, f.property)
            << f.screen << f.property << repeat(a, f.limit * 20 + 3) << repeat(a, f.limit);
        // The emoji takes two UTF-16 units. With a limit of 10 the text is 9 letters and a pair,
        // 11 units; a plain cut at 10 would leave a lone surrogate, so the whole pair has to go
        // and 9 letters stay.
        QTest::addRow("%s %s: never half a pair", f.screen, f.property)
            << f.screen << f.property << (repeat(a, f.limit - 1) + QString::fromUcs4(U"\U0001F600"))
            << repeat(a, f.limit - 1);
    }
    // Twelve characters go in and nine stay: the null, the tab and the line feed are dropped, not
    // replaced by spaces.
    QTest::newRow("history search: control characters go")
        << "history"
        << "searchText" << (QStringLiteral("ca") + QChar(0) + QStringLiteral("sa\tverde\n")) << "casaverde";
}

void TextFieldLimitsTest::fieldKeepsItsLimit()
{
    QFETCH(QString, screen);
    QFETCH(QString, property);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    const Fields fields = fieldsFor(screen);
    QObject *const controller = fields.holder;
    QVERIFY(controller);
    const QMetaObject *meta = controller->metaObject();
    // An unknown name gives index -1 and so an invalid property, which the next check reports by
    // name.
    const QMetaProperty field = meta->property(meta->indexOfProperty(property.toLatin1().constData()));
    QVERIFY2(field.isValid() && field.hasNotifySignal(), qPrintable(property));
    QSignalSpy told(controller, field.notifySignal());

    QVERIFY(field.write(controller, typed));
    QCOMPARE(field.read(controller).toString(), kept);
    // One write tells once, even when the text was cut on the way in.
    QCOMPARE(told.count(), 1);

    // The same text again, as a field that holds it would hand it over: a
    // field that holds more than was kept is told again, any other is not.
    QVERIFY(field.write(controller, typed));
    QCOMPARE(field.read(controller).toString(), kept);
    // "Ana" equals what was kept, so the count stays at 1; a paste that was cut differs from it
    // and brings the count to 2.
    QCOMPARE(told.count(), typed == kept ? 1 : 2);
}

// The controllers run here with a core application only, without a window or a screen.
QTEST_GUILESS_MAIN(TextFieldLimitsTest)
#include "tst_text_field_limits.moc"
