// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/ProcessCommand.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace velmora {

class Settings;

// Background music: the MP3 files of the music folder, in random order and without end, played
// by a hidden player process at the music level (vol_music).
class Music : public QObject
{
    Q_OBJECT
public:
    // The player's command for a folder and a level; an empty program means no player here.
    using CommandFor = std::function<ProcessCommand(const QString& dir, int level)>;
    // What to write to the running player's standard input for a new level; empty when the
    // player can only take a level by being started again.
    using VolumeLine = std::function<QByteArray(int level)>;

    Music(Settings& settings, QString dir = {}, CommandFor commandFor = {},
          VolumeLine volumeLine = {});
    ~Music() override;

    bool enabled() const { return enabled_; }
    int level() const;
    // Stores the level. A running player that reads its volume from its input is told, and
    // plays on; any other is restarted so that the new volume applies.
    void setLevel(int level);

    void start();
    void stop();
    bool toggle();
    bool running() const;
    // The running player's process id, or 0.
    qint64 processId() const;
    QString dir() const { return dir_; }

    // The folder holds at least one MP3 to play.
    static bool hasMusic(const QString& dir);

signals:
    // The stored level changed (the ambience follows it).
    void levelChanged(int level);

private:
    Settings& settings_;
    const QString dir_;
    CommandFor commandFor_;
    VolumeLine volumeLine_;
    bool enabled_ = true;
    std::unique_ptr<QProcess> proc_;
};

} // namespace velmora
