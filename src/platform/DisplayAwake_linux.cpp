/*
 * Brings the desktop's screensaver inhibition in line with the last wish of the program.
 * setDisplayRequired() stores the wish through setWanted(), and _sync() compares it with the
 * cookie held and sends one Inhibit or UnInhibit when they differ. Unless an Inhibit fails, the
 * reply's handler runs _sync() again, so wishes that changed in between collapse into the latest
 * one.
 */
#include "platform/DisplayAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

#include <optional>

Q_LOGGING_CATEGORY(lcDisplayAwake, "telvora.player.display")

namespace telvora::platform {

namespace {

constexpr int callTimeoutMs = 2000;
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

// The desktop's screensaver inhibition, one for the process. Calls are
// asynchronous and bounded; a release asked for while the inhibition is
// still on its way is sent once its cookie arrives. Without a session bus or
// a screensaver service it does nothing (logged once). The service drops an
// inhibition by itself when the program's bus connection closes.
class ScreenSaverInhibition : public QObject
{
public:
    using QObject::QObject;

    static ScreenSaverInhibition &instance()
    {
        // The application object owns the inhibition and deletes it at its own end; the QPointer
        // then reads null instead of dangling, and a later application gets a new object.
        static QPointer<ScreenSaverInhibition> inhibition;
        if (!inhibition)
            inhibition = new ScreenSaverInhibition(QCoreApplication::instance());
        return *inhibition;
    }

    void setWanted(bool wanted)
    {
        m_wanted = wanted;
        _sync();
    }

private:
    void _unavailable(const QString &why)
    {
        if (!m_unavailable)
            qCInfo(lcDisplayAwake).noquote() << "the display may sleep during playback:" << why;
        // Nothing clears this flag, so after one failure _sync() sends no more calls for the life
        // of this object.
        m_unavailable = true;
    }

    void _sync()
    {
        // One call at a time: a second Inhibit sent before the first reply would bring a second
        // cookie, and m_cookie can hold just one.
        if (m_unavailable || m_inFlight)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            _unavailable(QStringLiteral("no session bus"));
            return;
        }
        if (m_wanted && !m_cookie) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, service,
                                                               QStringLiteral("Inhibit"));
            call << QStringLiteral("Telvora 2.0") << QStringLiteral("Reproduzindo video");
            m_inFlight = true;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                m_inFlight = false;
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    _unavailable(reply.error().name());
                    return;
                }
                m_cookie = reply.value();
                // The wish may have changed during the call: if true became false and cookie 7
                // arrives, this pass sends UnInhibit with 7; if it is still true, nothing is sent.
                _sync();
            });
        } else if (!m_wanted && m_cookie) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, service,
                                                               QStringLiteral("UnInhibit"));
            call << *m_cookie;
            // Cleared before the reply, so that the _sync() after it sees no cookie and can ask
            // for a new inhibition if one is wanted again.
            m_cookie.reset();
            m_inFlight = true;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                m_inFlight = false;
                _sync();
            });
        }
    }

    bool m_wanted = false;
    bool m_inFlight = false;
    bool m_unavailable = false;
    // Empty means no inhibition is held; being optional, it lets any number from the service, zero
    // included, count as a cookie.
    std::optional<uint> m_cookie;
};

} // namespace

void setDisplayRequired(bool required)
{
    if (!QCoreApplication::instance())
        return;
    ScreenSaverInhibition::instance().setWanted(required);
}

} // namespace telvora::platform
