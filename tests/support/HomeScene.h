#pragma once

#include "support/PrehomeScene.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/gate/AuthController.h"
#include "controller/catalog/CatalogController.h"
#include "controller/home/HomeScreenController.h"
#include "model/ProfileModel.h"
#include "support/TaskRunner.h"

#include <QQuickItem>
#include <QVariant>

#include <optional>

namespace telvora::test {

// Signs in to the stand-in and chooses the profile at `profileIndex` (none
// when negative); the session is stored as the program stores it.
inline std::optional<AuthSessionModel> signedInSession(const char *login, const char *password,
                                                       int profileIndex = 0)
{
    AuthController auth;
    runTask(auth.login(QString::fromLatin1(login), QString::fromLatin1(password)));
    if (!auth.session()) {
        qWarning("sign-in of %s failed: %s", login, qPrintable(auth.errorMessage()));
        return std::nullopt;
    }
    if (profileIndex < 0)
        return auth.session();
    if (profileIndex >= auth.session()->profiles.size()) {
        qWarning("%s has no profile %d", login, profileIndex);
        return std::nullopt;
    }
    const ProfileModel profile = auth.session()->profiles.at(profileIndex);
    runTask(auth.selectProfile(profile));
    if (!auth.session() || !auth.session()->selectedProfile) {
        qWarning("profile choice of %s failed: %s", login, qPrintable(auth.errorMessage()));
        return std::nullopt;
    }
    return auth.session();
}

// The window's root as the program builds it (one navigator drawn by one
// host) with a home of `session` as its first route, in a PrehomeScene.
class HomeScene
{
public:
    explicit HomeScene(bool ownDataFolder = true)
        : m_scene(ownDataFolder)
    {
    }

    bool load(const AuthSessionModel &session, QSize size)
    {
        if (!m_scene.load(QStringLiteral(R"(
                Item {
                    Navigator { id: nav; objectName: "appNavigator" }
                    NavigatorHost { anchors.fill: parent; navigator: nav; focus: true }
                })"),
                          size))
            return false;
        navigator()->push(AppRoutes::home(), {{QStringLiteral("session"), QVariant::fromValue(session)}},
                          RouteOptions{});
        return spinUntil([this] { return screen() != nullptr; }, 10000);
    }

    PrehomeScene &scene() { return m_scene; }
    QQuickWindow *window() const { return m_scene.window(); }
    QQuickItem *root() const { return m_scene.root(); }
    QQuickItem *find(const QString &name) const { return m_scene.find(name); }
    // Also in the window's floating panels (the account menu's), visible
    // only.
    QQuickItem *findInWindow(const QString &name) const { return firstShownInWindow(window(), name); }
    QList<QQuickItem *> findAll(const QString &name) const { return shownInWindow(window(), name); }
    // The first item called `name` under `under`, shown or not.
    static QQuickItem *childNamed(QQuickItem *under, const QString &name)
    {
        const QList<QQuickItem *> found = itemsNamed(under, name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // An item called `name` is shown in the window, and a frame has been
    // drawn since.
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return spinUntil([&] { return findInWindow(name) != nullptr; }, timeoutMs) && waitForFrame(window());
    }

    Navigator *navigator() const
    {
        return m_scene.root() ? m_scene.root()->findChild<Navigator *>(QStringLiteral("appNavigator"))
                              : nullptr;
    }
    // The home of the first route, whichever one that is now.
    QQuickItem *homeView() const
    {
        NavigatorRoute *first = navigator() ? navigator()->routeAt(0) : nullptr;
        if (!first || !first->item())
            return nullptr;
        QQuickItem *item = first->item();
        return item->objectName() == QLatin1String("homeView") ? item : nullptr;
    }
    HomeScreenController *screen() const
    {
        QQuickItem *home = homeView();
        return home ? home->findChild<HomeScreenController *>(QStringLiteral("homeScreenController"))
                    : nullptr;
    }
    CatalogController *catalog() const { return screen() ? screen()->catalog() : nullptr; }

    // The first page of the catalog is in and its first cards have their
    // pictures.
    bool waitForCatalog(int timeoutMs = 20000) const
    {
        return spinUntil(
            [this] {
                CatalogController *c = catalog();
                return c && !c->isLoadingItems() && !c->isLoadingCategories() && !c->items().isEmpty()
                    && find(QStringLiteral("catalogCard")) != nullptr;
            },
            timeoutMs);
    }

    void click(QQuickItem *item) const { m_scene.click(item); }
    void key(Qt::Key key) const { m_scene.key(key); }

private:
    PrehomeScene m_scene;
};

} // namespace telvora::test
