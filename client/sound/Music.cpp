// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Music.h"

#include "base/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace velmora {

Music::Music(Settings& settings, QString dir, CommandFor commandFor, VolumeLine volumeLine)
    : settings_(settings), dir_(std::move(dir)), commandFor_(std::move(commandFor)),
      volumeLine_(std::move(volumeLine))
{
    // The exit hook: the player never outlives the client.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Music::stop);
}

Music::~Music()
{
    stop();
}

int Music::level() const
{
    return settings_.level(setting::volMusic);
}

void Music::setLevel(int level)
{
    settings_.setLevel(setting::volMusic, level);
    emit levelChanged(this->level());
    if (!running())
        return;
    // A restart costs a moment of silence and the piece starts over: avoided where it can be.
    const QByteArray line = volumeLine_ ? volumeLine_(this->level()) : QByteArray();
    if (!line.isEmpty() && proc_->write(line) == line.size()) {
        // Into the pipe now, not at the next turn of the event loop: the step is heard at once.
        proc_->waitForBytesWritten(100);
        return;
    }
    stop();
    start();
}

bool Music::hasMusic(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    return !QDir(dir)
                .entryList({QStringLiteral("*.mp3"), QStringLiteral("*.MP3")}, QDir::Files)
                .isEmpty();
}

void Music::start()
{
    if (!enabled_ || running() || !commandFor_)
        return;
    // A folder without MP3s would only keep a player busy looking for them.
    if (!hasMusic(dir_))
        return;
    const ProcessCommand command = commandFor_(QFileInfo(dir_).absoluteFilePath(), level());
    if (command.program.isEmpty())
        return;
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(command.program);
    proc->setArguments(command.arguments);
    proc->setProcessChannelMode(QProcess::MergedChannels);
    proc->setStandardOutputFile(QProcess::nullDevice());
    proc->start();
    if (!proc->waitForStarted(5000)) {
        proc->kill();
        proc->waitForFinished(1000);
        return; // no player: silence, nothing reported
    }
    proc_ = std::move(proc);
}

void Music::stop()
{
    if (!proc_)
        return;
    proc_->kill();
    proc_->waitForFinished(2000);
    proc_.reset();
}

bool Music::toggle()
{
    enabled_ = !enabled_;
    if (enabled_)
        start();
    else
        stop();
    return enabled_;
}

bool Music::running() const
{
    return proc_ && proc_->state() != QProcess::NotRunning;
}

qint64 Music::processId() const
{
    return running() ? proc_->processId() : 0;
}

} // namespace velmora
