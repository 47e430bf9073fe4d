#pragma once

#include "controller/person/PersonDetailController.h"
#include "controller/title/DetailRowModel.h"
#include "model/AuthSessionModel.h"
#include "service/catalog/PersonService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace telvora {

class Navigator;
class NavigatorRoute;

// What a person page decides, for its QML to draw: which state it shows (the
// initial loading, the connection error, the plain error, the loaded
// record), and on the loaded page the hero's values and the cards of "Na sua
// biblioteca" and "Filmografia TMDb", derived from the record with the name
// and picture the title page passed as fallbacks.
//
// It owns the PersonDetailController. A card of the library opens that
// title's page on the page's navigator, only while the person page is the top
// route (so a second tap before the new page shows opens nothing). Created by
// the person page with its inputs, then start(); destroyed with the page,
// which ends the load. UI thread only.
class PersonDetailScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY inputsChanged)
    Q_PROPERTY(qint64 tmdbPersonId READ tmdbPersonId WRITE setTmdbPersonId NOTIFY inputsChanged)
    // The name and picture as the title page knows them.
    Q_PROPERTY(QString fallbackName READ fallbackName WRITE setFallbackName NOTIFY inputsChanged)
    Q_PROPERTY(QVariant fallbackProfileUrl READ fallbackProfileUrlValue WRITE setFallbackProfileUrlValue
                   NOTIFY inputsChanged)
    Q_PROPERTY(telvora::Navigator *navigator READ navigator WRITE setNavigator NOTIFY inputsChanged)
    Q_PROPERTY(telvora::NavigatorRoute *route READ route WRITE setRoute NOTIFY inputsChanged)

    Q_PROPERTY(DisplayState displayState READ displayState NOTIFY displayStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY displayStateChanged)
    // The loading view's backdrop: the fallback picture, loadable only.
    Q_PROPERTY(QString loadingImageUrl READ loadingImageUrl NOTIFY inputsChanged)

    Q_PROPERTY(QString name READ name NOTIFY contentChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY contentChanged)
    Q_PROPERTY(QString departmentLabel READ departmentLabel NOTIFY contentChanged)
    Q_PROPERTY(QString alsoKnownAs READ alsoKnownAs NOTIFY contentChanged)
    // Maps: icon, text, tooltip.
    Q_PROPERTY(QVariantList metaPills READ metaPills NOTIFY contentChanged)
    Q_PROPERTY(QString biography READ biography NOTIFY contentChanged)
    Q_PROPERTY(bool queued READ queued NOTIFY contentChanged)
    Q_PROPERTY(QString tmdbEmptyText READ tmdbEmptyText NOTIFY contentChanged)

    // Cards (roles key, imageUrl, title, roleText, extra, rating, tappable).
    Q_PROPERTY(telvora::DetailRowModel *localCredits READ localCredits CONSTANT)
    Q_PROPERTY(telvora::DetailRowModel *tmdbCredits READ tmdbCredits CONSTANT)

public:
    enum DisplayState { Loading, ConnectionFailed, Failed, Loaded };
    Q_ENUM(DisplayState)

    explicit PersonDetailScreenController(QObject *parent = nullptr);
    explicit PersonDetailScreenController(std::shared_ptr<const PersonService> service,
                                          QObject *parent = nullptr);
    ~PersonDetailScreenController() override;

    void setSession(const AuthSessionModel &session);
    QVariant sessionValue() const;
    void setSessionValue(const QVariant &session);
    qint64 tmdbPersonId() const { return m_tmdbPersonId; }
    void setTmdbPersonId(qint64 id);
    QString fallbackName() const { return m_fallbackName; }
    void setFallbackName(const QString &name);
    const std::optional<QString> &fallbackProfileUrl() const { return m_fallbackProfileUrl; }
    QVariant fallbackProfileUrlValue() const;
    void setFallbackProfileUrlValue(const QVariant &url);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    NavigatorRoute *route() const { return m_route; }
    void setRoute(NavigatorRoute *route);

    // Starts the load (a page without a session shows the plain error).
    Q_INVOKABLE void start();
    // The error views' "Tentar novamente".
    Q_INVOKABLE void retry();
    // A card of "Na sua biblioteca": that title's page, pushed over this one.
    Q_INVOKABLE void openLocalCredit(int row);

    DisplayState displayState() const { return m_displayState; }
    QString errorMessage() const;
    QString loadingImageUrl() const;

    QString name() const { return m_content.name; }
    QString imageUrl() const { return m_content.imageUrl; }
    QString departmentLabel() const { return m_content.departmentLabel; }
    QString alsoKnownAs() const { return m_content.alsoKnownAs; }
    QVariantList metaPills() const { return m_content.metaPills; }
    QString biography() const { return m_content.biography; }
    bool queued() const { return m_content.queued; }
    QString tmdbEmptyText() const { return m_content.tmdbEmptyText; }

    DetailRowModel *localCredits() const { return m_localCredits; }
    DetailRowModel *tmdbCredits() const { return m_tmdbCredits; }
    PersonDetailController *detailController() const { return m_detail; }

Q_SIGNALS:
    void inputsChanged();
    void displayStateChanged();
    void contentChanged();

private:
    struct Content {
        QString name;
        QString imageUrl;
        QString departmentLabel;
        QString alsoKnownAs;
        QVariantList metaPills;
        QString biography;
        bool queued = false;
        QString tmdbEmptyText;
        bool operator==(const Content &) const = default;
    };

    void _rebuild();

    PersonDetailController *m_detail;
    DetailRowModel *m_localCredits;
    DetailRowModel *m_tmdbCredits;
    std::optional<AuthSessionModel> m_session;
    qint64 m_tmdbPersonId = 0;
    QString m_fallbackName;
    std::optional<QString> m_fallbackProfileUrl;
    QPointer<Navigator> m_navigator;
    QPointer<NavigatorRoute> m_route;
    bool m_started = false;
    DisplayState m_displayState = Loading;
    Content m_content;
};

} // namespace telvora
