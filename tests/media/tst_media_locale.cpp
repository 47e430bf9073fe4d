// The numeric locale libmpv needs: set once, when the library is loaded at
// start-up (after the toolkit has set the locale from the environment), and
// never again by a player, whose creation may come while the threads of an
// earlier player's core still read it. A program of its own, since the
// library loads once per process.
#include "support/PlayerScene.h"

#include "platform/media/MpvPlayerController.h"

#include <QTest>

#include <clocale>

using namespace telvora;
using platform::MpvPlayerController;

namespace {

QByteArray numericLocale()
{
    return QByteArray(std::setlocale(LC_NUMERIC, nullptr));
}

} // namespace

class MediaLocaleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setOnceWhenTheLibraryLoads()
    {
        // What the toolkit leaves for a user whose numbers are not C's.
        if (!std::setlocale(LC_NUMERIC, "C.UTF-8"))
            QSKIP("no C.UTF-8 locale here");
        QVERIFY(platform::MediaLibrary::initialize());
        QCOMPARE(numericLocale(), QByteArray("C"));
        {
            MpvPlayerController player(platform::MediaLibrary::api(), test::silentPlayerOptions());
            QVERIFY(player.isValid());
        }

        // A player leaves the process's locale as it finds it.
        std::setlocale(LC_NUMERIC, "C.UTF-8");
        {
            MpvPlayerController player(platform::MediaLibrary::api(), test::silentPlayerOptions());
            QCOMPARE(numericLocale(), QByteArray("C.UTF-8"));
        }
        std::setlocale(LC_NUMERIC, "C");
    }
};

QTEST_GUILESS_MAIN(MediaLocaleTest)
#include "tst_media_locale.moc"
