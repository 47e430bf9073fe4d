#pragma once

#include "app/PlayerApp.h"
#include "platform/TokenProtector.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace telvora::test {

// One window showing a QML body built from the Telvora module, with lookup of
// items by objectName through the visual tree and real mouse/key input.
// Uses the program's theme. Keeps the program's data folder in a temporary one and the tokens out of
// the system keyring.
class PrehomeScene
{
public:
    // `ownDataFolder` false keeps the data folder the caller has set.
    explicit PrehomeScene(bool ownDataFolder = true)
    {
        if (ownDataFolder) {
            qputenv("APPDATA", m_appData.path().toUtf8());
            qputenv("XDG_DATA_HOME", m_appData.path().toUtf8());
        }
        platform::TokenProtector::setKeyringEnabled(false);
        // The program's style and font, so the screens look as in the app.
        PlayerApp::applyApplicationTheme();
    }

    bool load(const QString &body, QSize size)
    {
        m_root.reset();
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        const QString qml = QStringLiteral("import QtQuick\nimport Telvora\n%1\n").arg(body);
        QQmlComponent component(m_engine.get());
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/prehome_test/Scene.qml")));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return false;
        }
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(size);
        m_window->setColor(Qt::black);
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_root)
            return false;
        m_root->setParentItem(m_window->contentItem());
        m_root->setSize(size);
        m_window->show();
        m_window->requestActivate();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    QQuickItem *root() const { return m_root.get(); }
    QQuickWindow *window() const { return m_window.get(); }

    // The first visible item of that name (screens being replaced may linger).
    QQuickItem *find(const QString &name) const
    {
        if (!m_root)
            return nullptr;
        QList<QQuickItem *> queue{m_root.get()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName() == name && item->isVisible())
                return item;
            queue += item->childItems();
        }
        return nullptr;
    }
    QList<QQuickItem *> findPrefixed(const QString &prefix) const
    {
        QList<QQuickItem *> found;
        if (!m_root)
            return found;
        QList<QQuickItem *> queue{m_root.get()};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (item->objectName().startsWith(prefix) && item->isVisible())
                found << item;
            queue += item->childItems();
        }
        return found;
    }

    void click(QQuickItem *item) const
    {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
    }
    void type(QQuickItem *field, const QString &text) const
    {
        click(field);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, m_window.get(), Qt::Key_unknown, c.toLatin1(), {});
    }
    void key(Qt::Key key) const { QTest::keyClick(m_window.get(), key); }

private:
    QTemporaryDir m_appData;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace telvora::test
