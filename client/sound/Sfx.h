// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/SoundIndex.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <optional>
#include <random>

namespace velmora {

class AudioEngine;
class Settings;

// The one-shot sound player. A sound event name resolves through the sound index to a list of
// interchangeable recordings; one is picked at random and played once at the level of the
// event's volume category. Fire and forget: play() never waits and never reports failure.
class Sfx : public QObject
{
    Q_OBJECT

public:
    // `soundsRoot` is the sounds folder: a resource prefix or a plain directory.
    Sfx(Settings& settings, AudioEngine& engine, QString soundsRoot = QStringLiteral(":/sounds/"));
    ~Sfx() override;

    void play(const QString& event);
    // The cue key `event` resolves to, when the remap table names one and the index holds it.
    std::optional<QString> cueOf(const QString& event);

    int uiVol() const { return uiVol_; }
    void setUiVol(int level);
    int gameVol() const { return gameVol_; }
    void setGameVol(int level);
    int alertVol() const { return alertVol_; }
    void setAlertVol(int level);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    // Blocks until every sound being loaded has reached the mixer or been given up (tests).
    void finishLoads() { loaders_.waitForDone(); }

signals:
    // A request was accepted: `entry` was picked for `event` and handed to playback.
    void played(const QString& event, const QString& entry);

private:
    int levelOf(const QString& event) const;
    const SoundIndex& index();
    QString pick(const QStringList& variants);
    // On a pool thread: load, decode and hand the sound to the mixer.
    void playEntry(const QString& entry, int level);
    QByteArray cached(const QString& file) const;
    void remember(const QString& file, const QByteArray& bytes);

    Settings& settings_;
    AudioEngine& engine_;
    const QString root_;

    std::atomic<bool> enabled_{true};
    std::atomic<int> uiVol_;
    std::atomic<int> gameVol_;
    std::atomic<int> alertVol_;

    std::once_flag indexBuilt_;
    SoundIndex index_;

    mutable QMutex cacheMutex_;
    QHash<QString, QByteArray> cache_;

    QMutex rndMutex_;
    std::mt19937 rnd_;

    // Last, so it is destroyed first: its destructor waits for loads still running, while
    // everything they touch is alive.
    QThreadPool loaders_;
};

} // namespace velmora
