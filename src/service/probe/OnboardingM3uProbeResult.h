#pragma once

#include "service/probe/OnboardingM3uProbeAnswers.h"

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

namespace telvora {

// What the playlist probe found.
enum class OnboardingM3uProbeKind {
    invalid, // the link cannot be imported
    m3u,     // a plain M3U list
    xtream,  // a panel answered for the link's user
};

// The kind as QML compares it: result.kind === OnboardingM3uProbe.Xtream.
namespace OnboardingM3uProbe {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Invalid, M3u, Xtream };
Q_ENUM_NS(Kind)
} // namespace OnboardingM3uProbe

// The verdict of one probe: whether the link may be imported, the short title
// and the message the user reads, and what the panel said. Never holds the
// password. A value, made only by the verdicts below; QML reads it through
// its properties, where a field with no value is undefined.
class OnboardingM3uProbeResult
{
    Q_GADGET
    QML_VALUE_TYPE(onboardingM3uProbeResult)
    Q_PROPERTY(telvora::OnboardingM3uProbe::Kind kind READ kindValue CONSTANT)
    Q_PROPERTY(bool ok READ ok CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QVariant host READ hostValue CONSTANT)
    Q_PROPERTY(QVariant username READ usernameValue CONSTANT)
    Q_PROPERTY(QVariant status READ statusValue CONSTANT)
    Q_PROPERTY(QVariant expiresAt READ expiresAtValue CONSTANT)
    Q_PROPERTY(QVariant maxConnections READ maxConnectionsValue CONSTANT)
    Q_PROPERTY(QVariant activeConnections READ activeConnectionsValue CONSTANT)
    Q_PROPERTY(QVariant liveCategories READ liveCategoriesValue CONSTANT)
    Q_PROPERTY(QVariant vodCategories READ vodCategoriesValue CONSTANT)
    Q_PROPERTY(QVariant seriesCategories READ seriesCategoriesValue CONSTANT)

public:
    // An empty verdict (kind invalid, not ok, no texts), for QML's default value.
    OnboardingM3uProbeResult();

    // The verdicts. `host` is the link's host.
    static OnboardingM3uProbeResult invalidLink();
    static OnboardingM3uProbeResult unsupportedLink();
    static OnboardingM3uProbeResult panelAnswered(bool ok, const QString &host, const QString &username,
                                                  const OnboardingM3uProbePanel &said);
    static OnboardingM3uProbeResult m3uFound(const QString &host);
    static OnboardingM3uProbeResult notRecognised(const QString &host);
    static OnboardingM3uProbeResult unavailable(const QString &host, int httpStatus);
    static OnboardingM3uProbeResult timedOut(const QString &host);
    static OnboardingM3uProbeResult notChecked(const QString &host);

    OnboardingM3uProbeKind kind() const { return m_kind; }
    bool ok() const { return m_ok; }
    const QString &title() const { return m_title; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &host() const { return m_host; }
    const std::optional<QString> &username() const { return m_username; }
    const OnboardingM3uProbePanel &panel() const { return m_panel; }

    bool operator==(const OnboardingM3uProbeResult &) const = default;

private:
    OnboardingM3uProbeResult(OnboardingM3uProbeKind kind, bool ok, const char *title, QString message,
                             std::optional<QString> host);

    OnboardingM3uProbe::Kind kindValue() const;
    QVariant hostValue() const;
    QVariant usernameValue() const;
    QVariant statusValue() const;
    QVariant expiresAtValue() const;
    QVariant maxConnectionsValue() const;
    QVariant activeConnectionsValue() const;
    QVariant liveCategoriesValue() const;
    QVariant vodCategoriesValue() const;
    QVariant seriesCategoriesValue() const;

    OnboardingM3uProbeKind m_kind = OnboardingM3uProbeKind::invalid;
    bool m_ok = false;
    QString m_title;
    QString m_message;
    std::optional<QString> m_host;
    std::optional<QString> m_username;
    OnboardingM3uProbePanel m_panel;
};

} // namespace telvora
