// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MusicPlayerMode.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

// At most this many files per pass, each pass in a fresh random order.
constexpr int passLength = 100;
// A file that cannot be played, or an empty folder, is waited on this long.
constexpr int retryMs = 5000;

class Player : public QObject
{
public:
    Player(QString dir, float volume) : dir_(std::move(dir))
    {
        audio_.setVolume(volume);
        player_.setAudioOutput(&audio_);
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia)
                        next();
                    else if (status == QMediaPlayer::InvalidMedia)
                        later();
                });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { later(); });
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, &Player::next);
    }

    void setVolume(float volume) { audio_.setVolume(volume); }

    void next()
    {
        retry_.stop();
        if (queue_.isEmpty())
            queue_ = shuffledFiles();
        if (queue_.isEmpty()) {
            later();
            return;
        }
        player_.setSource(QUrl::fromLocalFile(queue_.takeFirst()));
        player_.play();
    }

private:
    void later()
    {
        if (!retry_.isActive())
            retry_.start(retryMs);
    }

    QStringList shuffledFiles() const
    {
        QDir dir(dir_);
        QStringList files;
        const QStringList names = dir.entryList({QStringLiteral("*.mp3"), QStringLiteral("*.MP3")},
                                                QDir::Files, QDir::Name);
        for (const QString& name : names)
            files.append(dir.absoluteFilePath(name));
        std::shuffle(files.begin(), files.end(), *QRandomGenerator::global());
        if (files.size() > passLength)
            files.resize(passLength);
        return files;
    }

    const QString dir_;
    QAudioOutput audio_;
    QMediaPlayer player_;
    QTimer retry_;
    QStringList queue_;
};

// The client keeps the write end of our standard input open while it lives; its end (even a
// crash) reads as end of file here, and the player goes with it. What it writes there are
// commands, one a line: "volume V".
void listenToParent(Player* player)
{
#ifndef Q_OS_WIN
    struct stat info;
    if (fstat(STDIN_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode))
        return; // started by hand: nothing to watch
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, player);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, player, [notifier, player, pending] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            notifier->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, qsizetype(got));
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            if (line.startsWith(QLatin1StringView("volume ")))
                if (const std::optional<float> volume =
                        MusicPlayerMode::parseVolume(QStringView(line).sliced(7)))
                    player->setVolume(*volume);
        }
        // A line longer than any command is noise: drop it rather than keep growing.
        if (pending->size() > 1024)
            pending->clear();
    });
#else
    Q_UNUSED(player);
#endif
}

} // namespace

std::optional<float> MusicPlayerMode::parseVolume(QStringView text)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    return std::clamp(value, 0.0f, 1.0f);
}

bool MusicPlayerMode::requested(int argc, char** argv)
{
    return argc > 1 && option == QLatin1StringView(argv[1]);
}

int MusicPlayerMode::run(int argc, char** argv)
{
#ifndef Q_OS_WIN
    // Without a sound server GStreamer falls back to JACK, whose client library locks a shared
    // database; a player killed inside it (as the client kills it) leaves the lock taken, and
    // every later player hangs at start. The player never needs JACK.
    QByteArray ranks = qgetenv("GST_PLUGIN_FEATURE_RANK");
    ranks += QByteArray(ranks.isEmpty() ? "" : ",") + "jackaudiosink:NONE";
    qputenv("GST_PLUGIN_FEATURE_RANK", ranks);
#endif
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size())
        return 2;
    const QString dir = args.at(at + 1);
    float volume = 0.2f;
    const qsizetype volumeAt = args.indexOf(QStringLiteral("--volume"));
    if (volumeAt >= 0 && volumeAt + 1 < args.size())
        volume = parseVolume(args.at(volumeAt + 1)).value_or(volume);
    Player player(dir, volume);
    listenToParent(&player);
    QTimer::singleShot(0, &player, &Player::next);
    return QCoreApplication::exec();
}

} // namespace velmora
