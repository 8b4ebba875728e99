// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Sfx.h"

#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/Gain.h"
#include "sound/OneShotVoice.h"
#include "sound/WavReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

// Turns an event name into a sound. play() settles the level, the cue and one random variant on
// the calling thread; a pool thread then fetches the file's bytes from the cache or the disk,
// decodes and resamples them, and hands a voice to the engine. The cache and the random generator
// each have their own mutex, and the index is built once, on first use.
const QSet<QString>& uiEvents()
{
    static const QSet<QString> events{
        QStringLiteral("click"),  QStringLiteral("select"), QStringLiteral("back"),
        QStringLiteral("error"),  QStringLiteral("open"),   QStringLiteral("close"),
        QStringLiteral("toggle"), QStringLiteral("page"),
    };
    return events;
}

// Several events may share a cue. An entry takes effect only if the index holds its cue; see
// cueOf().
const QHash<QString, QString>& cueFor()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("click"), QStringLiteral("ui.confirm")},
        {QStringLiteral("select"), QStringLiteral("ui.confirm")},
        {QStringLiteral("toggle"), QStringLiteral("ui.confirm")},
        {QStringLiteral("back"), QStringLiteral("ui.close")},
        {QStringLiteral("close"), QStringLiteral("ui.close")},
        {QStringLiteral("open"), QStringLiteral("ui.open")},
        {QStringLiteral("page"), QStringLiteral("ui.open")},
        {QStringLiteral("door"), QStringLiteral("ui.open")},
        {QStringLiteral("notify"), QStringLiteral("ui.notify")},
        {QStringLiteral("error"), QStringLiteral("ui.error")},
        {QStringLiteral("turn"), QStringLiteral("turn.yours")},
        {QStringLiteral("draw"), QStringLiteral("card.draw")},
        {QStringLiteral("shuffle"), QStringLiteral("card.shuffle")},
        {QStringLiteral("dice"), QStringLiteral("dice.roll")},
        {QStringLiteral("win"), QStringLiteral("result.win")},
        {QStringLiteral("lose"), QStringLiteral("result.lose")},
        {QStringLiteral("hit"), QStringLiteral("hit")},
        {QStringLiteral("goal"), QStringLiteral("goal")},
        {QStringLiteral("step"), QStringLiteral("step")},
        {QStringLiteral("whistle_start"), QStringLiteral("whistle")},
        {QStringLiteral("whistle_end"), QStringLiteral("whistle")},
        {QStringLiteral("danger"), QStringLiteral("warning")},
        {QStringLiteral("race_crash"), QStringLiteral("crash")},
        {QStringLiteral("race_engine"), QStringLiteral("engine")},
        {QStringLiteral("race_brake"), QStringLiteral("tires")},
        {QStringLiteral("move"), QStringLiteral("board.move")},
        {QStringLiteral("place"), QStringLiteral("card.play")},
        {QStringLiteral("coin"), QStringLiteral("coin.earn")},
        {QStringLiteral("coins"), QStringLiteral("coin.earn")},
        {QStringLiteral("chip"), QStringLiteral("coin.earn")},
        {QStringLiteral("coins_spend"), QStringLiteral("coin.spend")},
    };
    return table;
}

// File paths are made by plain concatenation with the root, so it has to end in a slash.
QString withSlash(QString root)
{
    if (!root.endsWith(u'/'))
        root += u'/';
    return root;
}

} // namespace

Sfx::Sfx(Settings& settings, AudioEngine& engine, QString soundsRoot)
    : settings_(settings), engine_(engine), root_(withSlash(std::move(soundsRoot))),
      uiVol_(settings.level(setting::volUi)), gameVol_(settings.level(setting::volGame)),
      alertVol_(settings.level(setting::volAlert)), rnd_(QRandomGenerator::global()->generate())
{
    // Two loaders are plenty: a load is one small file read and decode.
    loaders_.setMaxThreadCount(2);
}

Sfx::~Sfx()
{
    // Queued loads capture this object and use its cache and engine, so they must finish before
    // the members go. The engine therefore has to outlive this object.
    loaders_.waitForDone();
}

void Sfx::setUiVol(int level)
{
    // The member and the settings get the same bounded value, so the next play() uses the level
    // that was stored.
    uiVol_ = setting::volUi.bounded(level);
    settings_.setLevel(setting::volUi, uiVol_);
}

void Sfx::setGameVol(int level)
{
    gameVol_ = setting::volGame.bounded(level);
    settings_.setLevel(setting::volGame, gameVol_);
}

void Sfx::setAlertVol(int level)
{
    alertVol_ = setting::volAlert.bounded(level);
    settings_.setLevel(setting::volAlert, alertVol_);
}

// The category follows the name the caller passed, before any remapping.
int Sfx::levelOf(const QString& event) const
{
    // The name decides, not the cue: "door" plays "ui.open" but at the game level, while "open"
    // plays the same cue at the interface level.
    if (event == u"turn" || event == u"notify")
        return alertVol_;
    if (uiEvents().contains(event))
        return uiVol_;
    return gameVol_;
}

const SoundIndex& Sfx::index()
{
    // Threads that ask at the same time wait here until one of them has loaded the index, so the
    // first caller bears the cost of the load.
    std::call_once(indexBuilt_, [this] { index_ = SoundIndex::load(root_); });
    return index_;
}

std::optional<QString> Sfx::cueOf(const QString& event)
{
    const auto cue = cueFor().constFind(event);
    // A cue the index lacks counts as none, and play() then looks up the event's own name: without
    // "dice.roll", "dice" is tried.
    if (cue == cueFor().constEnd() || !index().contains(*cue))
        return std::nullopt;
    return *cue;
}

QString Sfx::pick(const QStringList& variants)
{
    // Each draw changes the generator's state, hence the lock. The range includes both ends, so
    // the list must not be empty; play() returns before that.
    QMutexLocker lock(&rndMutex_);
    std::uniform_int_distribution<qsizetype> any(0, variants.size() - 1);
    return variants.at(any(rnd_));
}

void Sfx::play(const QString& event)
{
    if (!enabled_)
        return;
    const int level = levelOf(event);
    // Level 0 has to end here: levelToDb() would turn it into -80 dB, and a voice would be loaded
    // and mixed for nothing.
    if (level <= 0)
        return;
    const std::optional<QString> cue = cueOf(event);
    const QStringList variants = index().variants(cue ? *cue : event);
    if (variants.isEmpty())
        return;
    const QString entry = pick(variants);
    // Tells which variant was chosen, not that it was heard: the load that follows can still fail.
    emit played(event, entry);
    // The level is captured by value, so a volume change while the load waits does not touch this
    // sound.
    loaders_.start([this, entry, level] { playEntry(entry, level); });
}

// Runs on a loader thread. A file that cannot be opened or decoded ends the attempt without a
// report, as play() has long returned.
void Sfx::playEntry(const QString& entry, int level)
{
    const QString file = SoundIndex::fileOf(entry);
    if (file.isEmpty())
        return;
    QByteArray bytes = cached(file);
    // A null array means the file is not in the cache, and decides below whether its bytes are
    // worth remembering.
    const bool wasCached = !bytes.isNull();
    if (!wasCached) {
        QFile source(root_ + file);
        if (!source.open(QIODevice::ReadOnly))
            return;
        bytes = source.readAll();
    }
    // The cache holds file bytes, not decoded clips, so decoding and resampling are done again for
    // each play.
    std::optional<PcmClip> clip = readWav(bytes);
    if (!clip)
        return;
    // The voice steps one clip frame per output frame, so the clip must be at the engine's rate
    // first. Level 5 becomes about -6.02 dB, which is a factor of 0.5.
    auto voice = std::make_shared<OneShotVoice>(resampled(*clip, AudioEngine::sampleRate),
                                                dbToLinear(levelToDb(level)));
    // Only a sound that was really handed to a device is remembered; anything that failed is
    // read afresh next time.
    if (engine_.add(std::move(voice)) && !wasCached)
        remember(file, bytes);
}

QByteArray Sfx::cached(const QString& file) const
{
    QMutexLocker lock(&cacheMutex_);
    return cache_.value(file);
}

void Sfx::remember(const QString& file, const QByteArray& bytes)
{
    // Two loaders that both missed the same file may both arrive here; the lock makes their
    // inserts follow one another.
    QMutexLocker lock(&cacheMutex_);
    cache_.insert(file, bytes);
}

} // namespace velmora
