#include "app/PlayerApp.h"

#include "core/Clock.h"
#include "platform/window/WindowService.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

#include <memory>

Q_LOGGING_CATEGORY(lcApp, "telvora.app")

namespace telvora {

namespace {

const QString applicationTitle = QStringLiteral("Telvora 2.0");

bool &sequenceScheduled()
{
    static bool scheduled = false;
    return scheduled;
}

// Show, maximise, focus: each step's delay starts after the previous window
// operation has returned. The timer belongs to the window service, so the
// sequence ends with it.
void runWindowSequence(platform::WindowService *window)
{
    ClockTimer *timer = Clock::instance().createTimer(window);
    timer->setSingleShot(true);
    auto step = std::make_shared<int>(0);
    QObject::connect(timer, &ClockTimer::timeout, window, [window, timer, step] {
        switch ((*step)++) {
        case 0:
            window->show();
            timer->start(PlayerApp::windowStepDelayMs);
            break;
        case 1:
            window->maximize();
            timer->start(PlayerApp::windowStepDelayMs);
            break;
        default:
            window->focus();
            timer->deleteLater();
            qCDebug(lcApp) << "window shown, maximised and focused";
            break;
        }
    });
    timer->start(PlayerApp::windowStepDelayMs);
}

void setMaterialDefault(const char *variable, const QString &value)
{
    // Defaults for everything the root item's attached style does not reach
    // (popups in the window's overlay); a value the user set wins.
    if (!qEnvironmentVariableIsSet(variable))
        qputenv(variable, value.toUtf8());
}

} // namespace

PlayerApp::PlayerApp(QQuickView *view, platform::WindowService *window, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_window(window)
{
}

QUrl PlayerApp::rootUrl()
{
    return QUrl(QStringLiteral("qrc:/Telvora/app/Main.qml"));
}

void PlayerApp::prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

void PlayerApp::applyApplicationTheme()
{
    // The style can only be chosen before the first controls are loaded.
    static bool applied = false;
    if (applied)
        return;
    applied = true;

    QGuiApplication::setApplicationDisplayName(applicationTitle);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/app_icon.png")));
    // Only English (United States): the toolkit's own labels stay English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QFont font = QGuiApplication::font();
    font.setFamily(AppTheme::fontFamily());
    QGuiApplication::setFont(font);

    // Dark Material with the accent as seed of the colour scheme.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const AppTheme theme;
    setMaterialDefault("QT_QUICK_CONTROLS_MATERIAL_THEME", QStringLiteral("Dark"));
    setMaterialDefault("QT_QUICK_CONTROLS_MATERIAL_ACCENT", theme.accent.name());
    setMaterialDefault("QT_QUICK_CONTROLS_MATERIAL_PRIMARY", theme.accent.name());
    setMaterialDefault("QT_QUICK_CONTROLS_MATERIAL_BACKGROUND", theme.pageBackground.name());
    setMaterialDefault("QT_QUICK_CONTROLS_MATERIAL_FOREGROUND", theme.textPrimary.name());
}

bool PlayerApp::windowSequenceScheduled()
{
    return sequenceScheduled();
}

void PlayerApp::_maximizeAfterFirstFrame()
{
    if (sequenceScheduled() || !m_window)
        return;
    sequenceScheduled() = true;
    QPointer<platform::WindowService> window = m_window;
    m_window->callAfterNextFrame([window] {
        if (window)
            runWindowSequence(window);
    });
}

bool PlayerApp::build()
{
    _maximizeAfterFirstFrame();
    applyApplicationTheme();
    if (!m_view)
        return false;

    prepareEngine(*m_view->engine());
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(rootUrl());
    if (m_view->status() != QQuickView::Ready) {
        for (const QQmlError &error : m_view->errors())
            qCCritical(lcApp).noquote() << error.toString();
        qCCritical(lcApp) << "the root screen could not be loaded";
        return false;
    }
    qCDebug(lcApp) << "root screen loaded";
    return true;
}

} // namespace telvora
