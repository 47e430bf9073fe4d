/*
 * Chooses the interface font among those installed and computes the theme's translucent and
 * blended colours.
 */
#include "app/AppTheme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace telvora {

QString AppTheme::fontFamily()
{
    // Looked up once, on the first call, which therefore needs the QGuiApplication to exist.
    static const QString family = [] {
        for (const QString &name :
             {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")}) {
            if (QFontDatabase::hasFamily(name))
                return name;
        }
        return QGuiApplication::font().family();
    }();
    return family;
}

QColor AppTheme::withAlpha(QColor color, double alpha)
{
    // Replaces any alpha the colour already had.
    color.setAlphaF(float(alpha));
    return color;
}

QColor AppTheme::mix(QColor from, QColor to, double t)
{
    // From 20 to 42 at t = 0.2 gives 24.4, then 24.4 / 255; t is not clamped.
    const auto channel = [t](int a, int b) { return float((a + t * (b - a)) / 255.0); };
    return QColor::fromRgbF(channel(from.red(), to.red()), channel(from.green(), to.green()),
                            channel(from.blue(), to.blue()), 1.0f);
}

} // namespace telvora
