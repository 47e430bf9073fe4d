#pragma once

#include <QColor>
#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace telvora::test {

// A window showing one QML document built against the Telvora module, with
// lookups by objectName through the visual tree (list delegates and loaded
// items have no QObject parent to find them by) and real mouse and key input.
//
//     QmlScene scene;
//     QVERIFY(scene.load("AppLoadingState { message: 'x' }", QSize(400, 300)));
//     scene.click(scene.find(u"retryButton"));
class QmlScene
{
public:
    // `document` is the QML that follows the imports of QtQuick and Telvora.
    // The root item takes the window's size unless `fillWindow` is false;
    // `created` runs on it before the window is shown.
    bool load(const QString &document, QSize windowSize, bool fillWindow = true,
              const std::function<void(QQuickItem *)> &created = {})
    {
        return load(document, windowSize, QVariantMap(), fillWindow, created);
    }
    // With the root's required properties (or any others) set as it is
    // created.
    bool load(const QString &document, QSize windowSize, const QVariantMap &initialProperties,
              bool fillWindow = true, const std::function<void(QQuickItem *)> &created = {})
    {
        m_root.reset();
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        const QString qml = QStringLiteral("import QtQuick\nimport Telvora\n%1\n").arg(document);
        QQmlComponent component(m_engine.get());
        component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/telvora_test/Scene.qml")));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return false;
        }
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(windowSize);
        m_window->setColor(Qt::black);
        m_root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(initialProperties)));
        if (!m_root) {
            qWarning() << component.errorString();
            return false;
        }
        if (created)
            created(m_root.get());
        m_root->setParentItem(m_window->contentItem());
        if (fillWindow)
            m_root->setSize(windowSize);
        m_window->show();
        m_window->requestActivate();
        // Keys reach the window only once it is active, which may come after
        // it is exposed on a busy machine.
        return QTest::qWaitForWindowExposed(m_window.get()) && QTest::qWaitForWindowActive(m_window.get());
    }

    QQuickItem *root() const { return m_root.get(); }
    QQuickWindow *window() const { return m_window.get(); }

    // Every item of that name below `under` (the root when none), root
    // included, in breadth-first order; only visible ones when asked.
    QList<QQuickItem *> findAll(QStringView name, QQuickItem *under = nullptr, bool visibleOnly = false) const
    {
        return collect([name](const QQuickItem *item) { return item->objectName() == name; }, under,
                       visibleOnly);
    }
    QQuickItem *find(QStringView name, QQuickItem *under = nullptr, bool visibleOnly = false) const
    {
        const QList<QQuickItem *> all = findAll(name, under, visibleOnly);
        return all.isEmpty() ? nullptr : all.first();
    }
    QList<QQuickItem *> findPrefixed(QStringView prefix, bool visibleOnly = false) const
    {
        return collect([prefix](const QQuickItem *item) { return item->objectName().startsWith(prefix); },
                       nullptr, visibleOnly);
    }

    // Geometry of `item` in the window's coordinates.
    static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    void click(const QQuickItem *item) const
    {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
    }
    // Clicks into `field`, then types `text` key by key.
    void type(const QQuickItem *field, const QString &text) const
    {
        click(field);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, m_window.get(), Qt::Key_unknown, c.toLatin1(), {});
    }
    void key(Qt::Key key) const { QTest::keyClick(m_window.get(), key); }

private:
    QList<QQuickItem *> collect(const std::function<bool(const QQuickItem *)> &matches, QQuickItem *under,
                                bool visibleOnly) const
    {
        QList<QQuickItem *> found;
        QQuickItem *start = under ? under : m_root.get();
        if (!start)
            return found;
        QList<QQuickItem *> queue{start};
        while (!queue.isEmpty()) {
            QQuickItem *item = queue.takeFirst();
            if (matches(item) && (!visibleOnly || item->isVisible()))
                found << item;
            queue += item->childItems();
        }
        return found;
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace telvora::test
