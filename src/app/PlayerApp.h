#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickView;

namespace telvora::platform {
class WindowService;
}

namespace telvora {

// The theme values that every screen shares, as the QML singleton `AppTheme`
// (import Telvora). Constants only.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor panel MEMBER panel CONSTANT)
    Q_PROPERTY(QColor tile MEMBER tile CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor inputFill MEMBER inputFill CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder MEMBER inputFocusedBorder CONSTANT)
    Q_PROPERTY(int inputBorderWidth MEMBER inputBorderWidth CONSTANT)
    Q_PROPERTY(int inputRadius MEMBER inputRadius CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    const QColor accent{0xFF, 0x47, 0x5B};
    const QColor pageBackground{0x0E, 0x10, 0x16};
    const QColor panel{0x17, 0x1A, 0x22};
    const QColor tile{0x20, 0x24, 0x2E}; // tiles and image placeholders
    const QColor textPrimary{0xF8, 0xF8, 0xFB};
    const QColor textSecondary{0xB3, 0xB6, 0xC2};
    const QColor success{0x63, 0xE6, 0xA9};
    const QColor warning{0xFF, 0xC8, 0x57};
    const QColor inputFill{0x0A, 0x0C, 0x10};
    const QColor inputBorder{0x31, 0x35, 0x40};
    const QColor inputFocusedBorder = accent;
    const int inputBorderWidth = 1;
    const int inputRadius = 14;
    const int buttonRadius = 24; // filled buttons

    // "Segoe UI", or where it is not installed the first present of
    // "Noto Sans" and "DejaVu Sans" (else the toolkit's default).
    static QString fontFamily();
};

// The application object: applies the theme and the application settings,
// places the root screen (the update gate over the session gate) in the
// window, and once per run, after the first frame, shows, maximises and
// focuses the window in three steps 500 ms apart.
//
// Lives on the UI thread for as long as the window; the window sequence
// belongs to the window service and survives a rebuilt application object.
class PlayerApp : public QObject
{
    Q_OBJECT

public:
    static constexpr int windowStepDelayMs = 500;

    // `view` is the program's window (not owned), `window` its service.
    PlayerApp(QQuickView *view, platform::WindowService *window, QObject *parent = nullptr);

    // Registers the window sequence (first time in the run only), applies the
    // theme and loads the root screen. False when the root screen failed to
    // load; the errors are in the log.
    bool build();

    // Where the root screen is; the module's QML lives under qrc:/Telvora/.
    static QUrl rootUrl();
    // Makes the module Telvora importable in `engine` (its qmldir is in the
    // resources; Qt 6.4 does not search them by default). Call it before
    // loading anything.
    static void prepareEngine(QQmlEngine &engine);
    // Style, palette, font, locale and names of the application. Needs the
    // application object; call it before the first QML engine loads controls.
    // Once per process: later calls do nothing.
    static void applyApplicationTheme();

    // True once the window sequence has been registered in this run.
    static bool windowSequenceScheduled();

private:
    void _maximizeAfterFirstFrame();

    QPointer<QQuickView> m_view;
    QPointer<platform::WindowService> m_window;
};

} // namespace telvora
