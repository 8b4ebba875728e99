// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SettingKeys.h"

#include <QString>

namespace velmora {

class Settings;
class Sfx;
class Ui;

// Announcement categories: per kind of announcement the player chooses speech, sound, both
// or neither. Modes are read from the settings at each use, so a change applies at once.
class Cats
{
public:
    enum class C { EVENT, CHAT, JOIN, VOICE, INFO, RECONNECT };
    static constexpr C all[] = {C::EVENT, C::CHAT, C::JOIN, C::VOICE, C::INFO, C::RECONNECT};

    Cats(Settings& settings, Ui& ui, Sfx& sfx) : settings_(settings), ui_(ui), sfx_(sfx) {}

    static QString name(C c);
    static QString shownAs(C c);
    // "كلام وصوت", "كلام فقط", "صوت فقط", "صامت".
    static QString modeName(AnnounceMode mode);

    AnnounceMode mode(C c) const;
    void set(C c, AnnounceMode mode);
    bool autoVoice() const;
    void setAutoVoice(bool on);

    void say(C c, const QString& text);
    void sound(C c, const QString& event);
    static C catOf(const QString& text);

    // A free announcement from the server ("event"): its sound, then its text.
    void fileEvent(const QString& text);
    // A room chat line.
    void fileChat(const QString& from, const QString& text);
    static QString eventSound(const QString& text);

private:
    Settings& settings_;
    Ui& ui_;
    Sfx& sfx_;
};

} // namespace velmora
