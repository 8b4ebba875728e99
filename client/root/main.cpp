/*
 * Starts the program: it reads the options, sets the widget style, loads the resource archives,
 * builds the Root and enters Qt's event loop. A run that asks for the music player leaves before
 * any of this happens. The order counts, since the parser needs the application object and the
 * default music folder is derived from the archives already loaded.
 */
#include "app/App.h"
#include "app/Archives.h"
#include "platform/MusicPlayerMode.h"
#include "root/Root.h"
#include "sound/Music.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>

using namespace velmora;

namespace {

// A start-up property from its command-line option, else its environment variable.
QString property(const QCommandLineParser& parser, const QString& option, const char* env)
{
    // Tests presence and not content, so an option given with an empty value still overrides the
    // environment.
    if (parser.isSet(option))
        return parser.value(option);
    // An unset variable gives a null string, which isEmpty() accepts as empty; the music fallback
    // in main relies on that.
    return qEnvironmentVariable(env);
}

} // namespace

int main(int argc, char** argv)
{
    // The music player is this same program started again, with no window.
    if (MusicPlayerMode::requested(argc, argv))
        return MusicPlayerMode::run(argc, argv);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("server"), QStringLiteral("Server endpoint."), QStringLiteral("url")});
    parser.addOption(
        {QStringLiteral("music"), QStringLiteral("Music folder."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("archives"), QStringLiteral("Resource archives."),
                      QStringLiteral("pattern")});
    parser.addOption(
        {QStringLiteral("gift-base"), QStringLiteral("Gift-link page."), QStringLiteral("url")});
    // On an unknown option process() prints an error and exits, so nothing below runs.
    parser.process(application);

    // The native look where the platform has one; failing that, Qt's default stays.
    const QStringList styles = QStyleFactory::keys();
    for (const QString& name : {QStringLiteral("windowsvista")}) {
        if (styles.contains(name, Qt::CaseInsensitive)) {
            QApplication::setStyle(name);
            break;
        }
    }

    const QStringList archives = Archives::load(parser.isSet(QStringLiteral("archives"))
                                                    ? parser.value(QStringLiteral("archives"))
                                                    : Archives::defaultPattern());

    RootOptions options;
    options.server = property(parser, QStringLiteral("server"), "VELMORA_SERVER");
    options.giftBase = property(parser, QStringLiteral("gift-base"), "VELMORA_GIFT_BASE");
    // The music lies beside the archives' folder: app/velmora.rcc and music/.
    options.musicDir = property(parser, QStringLiteral("music"), "VELMORA_MUSIC");
    // With a first archive at /opt/v/app/velmora.rcc, absolutePath() is /opt/v/app and cleanPath()
    // reduces /opt/v/app/../music to /opt/v/music.
    if (options.musicDir.isEmpty() && !archives.isEmpty())
        options.musicDir = QDir::cleanPath(QFileInfo(archives.first()).absolutePath() +
                                           QStringLiteral("/../music"));
    // Declared after the application object, so it is destroyed before it.
    Root root(std::move(options));

    // A zero timer fires once exec() is running, so the window opens and the modules start inside
    // the event loop.
    QTimer::singleShot(0, &application, [&root] {
        root.initWindow();
        root.app().start();
        root.music().start();
    });
    return QApplication::exec();
}
