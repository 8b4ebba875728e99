// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/WavReader.h"

#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace velmora {

class AudioEngine;
class LoopVoice;

class Settings;

// The background loop chosen by the current screen's title, at the music level read when it
// starts, and 7 dB lower on game screens.
class Ambience : public QObject
{
    Q_OBJECT
public:
    static constexpr double quietDb = -7.0;

    // `soundsRoot` holds amb/<name>.wav: a resource prefix or a plain folder.
    Ambience(Settings& settings, AudioEngine& engine,
             QString soundsRoot = QStringLiteral(":/sounds/"));
    ~Ambience() override;

    // Loops `name` (quietly on game screens); the empty name stops the loop. Asking again for
    // the loop already playing changes nothing.
    void play(const QString& name, bool quiet);
    void stop();
    // The music level changed: the loop that plays takes it at once, without restarting.
    void setLevel(int level);

    // The loop wanted now, and whether in its quiet form.
    QString current() const { return current_; }
    bool quiet() const { return quiet_; }
    // Whether a recording is looping (false when the file was missing or unreadable).
    bool looping() const { return loop_ != nullptr; }
    // The gain of the loop that plays, in dB.
    double gainDb() const { return gainDb_; }

    // The gain of a loop at music level `level`: 20·log10(L/10) dB, -80 dB at 0, less 7 dB
    // when quiet.
    static double gainFor(int level, bool quiet);

signals:
    void changed(const QString& name, bool quiet);

private:
    // Loops kept decoded and converted, most recent first.
    static constexpr size_t recentLoops = 4;

    const PcmClip* loadLoop(const QString& name);
    void startLoop();
    void endLoop();

    Settings& settings_;
    AudioEngine& engine_;
    const QString root_;
    QString current_;
    bool quiet_ = false;
    double gainDb_ = 0.0;
    std::shared_ptr<LoopVoice> loop_;
    std::vector<std::pair<QString, PcmClip>> recent_;
};

} // namespace velmora
