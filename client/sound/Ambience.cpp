// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Ambience.h"

#include "base/Settings.h"
#include "sound/AudioEngine.h"
#include "sound/Gain.h"
#include "sound/LoopVoice.h"
#include "sound/WavReader.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace velmora {

namespace {

QString withSlash(QString root)
{
    if (!root.endsWith(u'/'))
        root += u'/';
    return root;
}

// Names come from the window's fixed table; anything else must not reach a path.
bool plainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

} // namespace

Ambience::Ambience(Settings& settings, AudioEngine& engine, QString soundsRoot)
    : settings_(settings), engine_(engine), root_(withSlash(std::move(soundsRoot)))
{}

Ambience::~Ambience()
{
    endLoop();
}

double Ambience::gainFor(int level, bool quiet)
{
    return levelToDb(std::clamp(level, 0, 10)) + (quiet ? quietDb : 0.0);
}

void Ambience::play(const QString& name, bool quiet)
{
    if (name.isEmpty()) {
        stop();
        return;
    }
    if (name == current_ && loop_) {
        // The same loop goes on across screens; a device that went away is asked for again.
        engine_.ensureOutput();
        return;
    }
    const bool changedName = name != current_ || quiet != quiet_;
    endLoop();
    current_ = name;
    quiet_ = quiet;
    startLoop();
    if (changedName)
        emit changed(current_, quiet_);
}

void Ambience::stop()
{
    endLoop();
    if (current_.isEmpty())
        return;
    current_.clear();
    quiet_ = false;
    emit changed(current_, quiet_);
}

void Ambience::setLevel(int level)
{
    if (!loop_)
        return;
    gainDb_ = gainFor(level, quiet_);
    loop_->setGain(dbToLinear(gainDb_));
}

const PcmClip* Ambience::loadLoop(const QString& name)
{
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->first == name) {
            std::rotate(recent_.begin(), it, it + 1); // most recent first
            return &recent_.front().second;
        }
    }
    QFile file(root_ + QStringLiteral("amb/") + name + QStringLiteral(".wav"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr; // no recording: silence
    const std::optional<PcmClip> clip = readWav(file.readAll());
    if (!clip)
        return nullptr;
    // Converting half a minute of sound takes a noticeable moment: the loops of the last few
    // screens are kept, so going back and forth between them costs nothing.
    if (recent_.size() >= recentLoops)
        recent_.pop_back();
    recent_.emplace(recent_.begin(), name, resampled(*clip, AudioEngine::sampleRate, Edges::Loop));
    return &recent_.front().second;
}

void Ambience::startLoop()
{
    if (!plainName(current_))
        return;
    const PcmClip* clip = loadLoop(current_);
    if (!clip)
        return;
    gainDb_ = gainFor(settings_.level(setting::volMusic), quiet_);
    loop_ = std::make_shared<LoopVoice>(*clip, dbToLinear(gainDb_));
    engine_.add(loop_);
}

void Ambience::endLoop()
{
    if (!loop_)
        return;
    loop_->fadeOut();
    // With no device rendering, nothing would ever finish the fade.
    if (!engine_.isRunning())
        engine_.remove(loop_.get());
    loop_.reset();
}

} // namespace velmora
