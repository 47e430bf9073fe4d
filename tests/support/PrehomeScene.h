#pragma once

#include "app/PlayerApp.h"
#include "platform/TokenProtector.h"
#include "support/QmlScene.h"
#include "support/SceneWaits.h"

#include <QTemporaryDir>

#include <optional>

namespace telvora::test {

// Keeps the program's data folder in a temporary one while it lives, and the
// tokens out of the system keyring: what the program signs in to stays out
// of the user's own data.
class TemporaryDataFolder
{
public:
    TemporaryDataFolder()
    {
        qputenv("APPDATA", m_folder.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_folder.path().toUtf8());
        platform::TokenProtector::setKeyringEnabled(false);
    }

private:
    QTemporaryDir m_folder;
};

// A QmlScene with the program's theme whose lookups see only visible items
// (screens being replaced may linger). Keeps the program's data folder in a
// temporary one and the tokens out of the system keyring.
class PrehomeScene
{
public:
    // `ownDataFolder` false keeps the data folder the caller has set.
    explicit PrehomeScene(bool ownDataFolder = true)
    {
        if (ownDataFolder)
            m_appData.emplace();
        platform::TokenProtector::setKeyringEnabled(false);
        // The program's style and font, so the screens look as in the app.
        PlayerApp::applyApplicationTheme();
    }

    bool load(const QString &body, QSize size, const QVariantMap &initialProperties = {})
    {
        return m_scene.load(body, size, initialProperties);
    }
    // The window's root as the program builds it: one navigator drawn by one
    // host, whose first route is the update gate over the session gate.
    bool loadProgramRoot(QSize size)
    {
        return m_scene.load(QStringLiteral(R"(
            Item {
                Navigator { id: nav; objectName: "appNavigator" }
                NavigatorHost { anchors.fill: parent; navigator: nav; focus: true }
                Component {
                    id: first
                    VersionUpdateGate {
                        objectName: "versionUpdateGate"
                        SessionGateView { objectName: "gate"; anchors.fill: parent }
                    }
                }
                Component.onCompleted: nav.push(first)
            })"),
                            size);
    }

    QQuickItem *root() const { return m_scene.root(); }
    QQuickWindow *window() const { return m_scene.window(); }
    QQuickItem *find(const QString &name) const { return m_scene.find(name, nullptr, true); }
    QList<QQuickItem *> findPrefixed(const QString &prefix) const
    {
        return m_scene.findPrefixed(prefix, true);
    }

    void click(QQuickItem *item) const { m_scene.click(item); }
    void type(QQuickItem *field, const QString &text) const { m_scene.type(field, text); }
    void key(Qt::Key key) const { m_scene.key(key); }

    // Its pictures in, nothing animating any more, a fresh frame swapped
    // (support/SceneWaits.h). For a screen that animates on purpose (a
    // spinner) use waitForPictures() and waitForFrame().
    bool waitUntilSettled() const { return test::waitUntilSettled(window(), root()); }
    bool waitForPictures() const { return test::waitForPictures(root()); }
    bool waitForFrame() const { return test::waitForFrame(window()); }

private:
    std::optional<TemporaryDataFolder> m_appData;
    QmlScene m_scene;
};

} // namespace telvora::test
