#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The program's one theme: every colour, the font and the shapes that more
// than one screen shares, as the QML singleton `AppTheme` (import Telvora).
// The C++ side reads the same values for the style's defaults before any QML
// is loaded. Constants only; the translucencies several screens share are
// named here, and one the design gives for a single place is applied there
// with Qt.alpha on a named colour.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Brand and surfaces.
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor panel MEMBER panel CONSTANT)
    Q_PROPERTY(QColor tile MEMBER tile CONSTANT)
    Q_PROPERTY(QColor tileShimmer MEMBER tileShimmer CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor white MEMBER white CONSTANT)
    Q_PROPERTY(QColor black MEMBER black CONSTANT)

    // Translucent white for hairlines and glassy fills, from faintest to
    // strongest; the accent's tint; black shades over pictures.
    Q_PROPERTY(QColor frostFaint MEMBER frostFaint CONSTANT)
    Q_PROPERTY(QColor frostLight MEMBER frostLight CONSTANT)
    Q_PROPERTY(QColor frost MEMBER frost CONSTANT)
    Q_PROPERTY(QColor frostMedium MEMBER frostMedium CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(QColor frostStrong MEMBER frostStrong CONSTANT)
    Q_PROPERTY(QColor accentTint MEMBER accentTint CONSTANT)
    Q_PROPERTY(QColor shadeLight MEMBER shadeLight CONSTANT)
    Q_PROPERTY(QColor shade MEMBER shade CONSTANT)

    // Status card tones and notice kinds.
    Q_PROPERTY(QColor statusLoading MEMBER statusLoading CONSTANT)
    Q_PROPERTY(QColor statusSuccess MEMBER statusSuccess CONSTANT)
    Q_PROPERTY(QColor statusError MEMBER statusError CONSTANT)
    Q_PROPERTY(QColor noticeSuccess MEMBER noticeSuccess CONSTANT)
    Q_PROPERTY(QColor noticeError MEMBER noticeError CONSTANT)
    Q_PROPERTY(QColor noticeWarning MEMBER noticeWarning CONSTANT)
    Q_PROPERTY(QColor noticeInfo MEMBER noticeInfo CONSTANT)
    Q_PROPERTY(QColor importRunning MEMBER importRunning CONSTANT)

    // Text inputs.
    Q_PROPERTY(QColor inputFill MEMBER inputFill CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorder MEMBER inputFocusedBorder CONSTANT)
    Q_PROPERTY(int inputBorderWidth MEMBER inputBorderWidth CONSTANT)
    Q_PROPERTY(int inputRadius MEMBER inputRadius CONSTANT)

    // The dark colour scheme derived from the accent as seed.
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor disabledContent MEMBER disabledContent CONSTANT)
    Q_PROPERTY(QColor disabledFill MEMBER disabledFill CONSTANT)

    // The backdrop of the screens before the home.
    Q_PROPERTY(QColor backdropGround MEMBER backdropGround CONSTANT)
    Q_PROPERTY(QColor posterCard MEMBER posterCard CONSTANT)
    Q_PROPERTY(QColor ratingStar MEMBER ratingStar CONSTANT)
    Q_PROPERTY(QColor skeletonFrom MEMBER skeletonFrom CONSTANT)
    Q_PROPERTY(QColor skeletonTo MEMBER skeletonTo CONSTANT)

    // The home: the catalog's skeleton, card marks and the profile menu.
    Q_PROPERTY(QColor catalogShimmer MEMBER catalogShimmer CONSTANT)
    Q_PROPERTY(QColor watchedMark MEMBER watchedMark CONSTANT)
    Q_PROPERTY(QColor profileAvatar MEMBER profileAvatar CONSTANT)
    Q_PROPERTY(QColor onSelectedProfile MEMBER onSelectedProfile CONSTANT)

    // The star of the small rating badges (title page, favorites, history).
    Q_PROPERTY(QColor mediaBadgeStar MEMBER mediaBadgeStar CONSTANT)

    // Type and shapes.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(int fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(int displayLargeSize MEMBER displayLargeSize CONSTANT)
    Q_PROPERTY(int headlineSmallSize MEMBER headlineSmallSize CONSTANT)
    Q_PROPERTY(int buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(int formPanelRadius MEMBER formPanelRadius CONSTANT)
    Q_PROPERTY(int formPanelPadding MEMBER formPanelPadding CONSTANT)
    Q_PROPERTY(int pageMargin MEMBER pageMargin CONSTANT)
    Q_PROPERTY(int floatingButtonsClearance MEMBER floatingButtonsClearance CONSTANT)
    Q_PROPERTY(int themeAnimationMs MEMBER themeAnimationMs CONSTANT)

public:
    using QObject::QObject;

    const QColor accent{0xFF, 0x47, 0x5B}; // seed of the colour scheme
    const QColor error = accent;           // error texts and marks
    const QColor pageBackground{0x0E, 0x10, 0x16};
    const QColor panel{0x17, 0x1A, 0x22};       // frosted panels, failed demo images
    const QColor tile{0x20, 0x24, 0x2E};        // tiles, avatar boxes, notices, image placeholders
    const QColor tileShimmer{0x30, 0x35, 0x41}; // the light end of a placeholder's shimmer
    const QColor textPrimary{0xF8, 0xF8, 0xFB};
    const QColor textSecondary{0xB3, 0xB6, 0xC2};
    const QColor textMuted{0xB9, 0xBC, 0xC8}; // second lines on the backdrop: kickers, taglines
    // Bases of hairlines, translucent fills and shadows.
    const QColor white{0xFF, 0xFF, 0xFF};
    const QColor black{0x00, 0x00, 0x00};
    // The shared translucencies.
    const QColor frostFaint = withAlpha(white, 0.03);
    const QColor frostLight = withAlpha(white, 0.04);
    const QColor frost = withAlpha(white, 0.06);
    const QColor frostMedium = withAlpha(white, 0.08);
    const QColor hairline = withAlpha(white, 0.10);
    const QColor frostStrong = withAlpha(white, 0.12);
    const QColor accentTint = withAlpha(accent, 0.14);
    const QColor shadeLight = withAlpha(black, 0.42);
    const QColor shade = withAlpha(black, 0.54);

    const QColor statusLoading{0x9D, 0xB7, 0xFF};
    const QColor statusSuccess{0x63, 0xE6, 0xA9};
    const QColor statusError = error;
    const QColor noticeSuccess{0x3D, 0xDC, 0x97};
    const QColor noticeError = error;
    const QColor noticeWarning{0xFF, 0xC8, 0x57};
    const QColor noticeInfo = textSecondary;
    // The import panel's status card of a job still running.
    const QColor importRunning{0x8F, 0xB3, 0xFF};

    const QColor inputFill{0x0A, 0x0C, 0x10};
    const QColor inputBorder{0x31, 0x35, 0x40};
    const QColor inputFocusedBorder = accent;
    const int inputBorderWidth = 1;
    const int inputRadius = 14;

    // Material 3 tonal palette of the seed, tonal-spot variant: what no
    // screen colours by itself (filled and text buttons, spinners, labels).
    const QColor primary{0xFF, 0xB3, 0xB3};
    const QColor onPrimary{0x56, 0x1D, 0x21};
    const QColor onSurface{0xF0, 0xDE, 0xDE};
    const QColor onSurfaceVariant{0xD7, 0xC1, 0xC1};
    const QColor outline{0xA0, 0x8C, 0x8C};
    const QColor disabledContent = withAlpha(onSurface, 0.38);
    const QColor disabledFill = withAlpha(onSurface, 0.12);

    const QColor backdropGround{0x08, 0x0A, 0x10}; // also its shades and the veil
    const QColor posterCard{0x21, 0x16, 0x19};
    const QColor ratingStar{0xFF, 0xC8, 0x57};
    // A loading demo image runs once between these: 20 % and 72 % of the way
    // from #141820 to #2A2F3A.
    const QColor skeletonFrom = mix(QColor(0x14, 0x18, 0x20), QColor(0x2A, 0x2F, 0x3A), 0.2);
    const QColor skeletonTo = mix(QColor(0x14, 0x18, 0x20), QColor(0x2A, 0x2F, 0x3A), 0.72);

    // The light end of the catalog skeleton's shimmer (from `tile`).
    const QColor catalogShimmer{0x34, 0x3A, 0x46};
    const QColor watchedMark{0x61, 0xD3, 0x94};
    // Fill of a profile's avatar circle, and the text on the selected
    // profile's near-white tile.
    const QColor profileAvatar{0x56, 0xC7, 0xDF};
    const QColor onSelectedProfile{0x11, 0x14, 0x1B};

    // A little lighter than `ratingStar`: the small rating badges of the
    // title page and of the profile's favorites and history.
    const QColor mediaBadgeStar{0xFF, 0xD4, 0x5C};

    const int fontSize = 14;
    // Material 3 type scale: the title page's big title, section headings.
    const int displayLargeSize = 57;
    const int headlineSmallSize = 24;
    const int buttonRadius = 24; // filled buttons
    // The frosted panels of the sign-in and registration screens.
    const int formPanelRadius = 26;
    const int formPanelPadding = 32;
    // Least space between a centred panel and the window's sides.
    const int pageMargin = 24;
    // The band at the top of the title and person pages where their floating
    // "Voltar" and "Inicio" sit (40 px buttons 24 px down, and a gap): the
    // pages' scrolled content is drawn only below it.
    const int floatingButtonsClearance = 76;
    const int themeAnimationMs = 200;

    // "Segoe UI", or where it is not installed the first present of
    // "Noto Sans" and "DejaVu Sans" (else the toolkit's default).
    static QString fontFamily();

    static QColor withAlpha(QColor color, double alpha);
    // `from` moved `t` of the way to `to`, channel by channel, opaque.
    static QColor mix(QColor from, QColor to, double t);
};

} // namespace telvora
