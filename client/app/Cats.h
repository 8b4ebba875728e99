#pragma once

#include <QString>

namespace velmora {

class Root;

// Announcement categories: per kind of announcement the player chooses speech, sound, both
// or neither. Modes are read from the settings at each use, so a change applies at once.
class Cats
{
public:
    enum class C { EVENT, CHAT, JOIN, VOICE, INFO, RECONNECT };
    static constexpr C all[] = {C::EVENT, C::CHAT, C::JOIN, C::VOICE, C::INFO, C::RECONNECT};

    explicit Cats(Root& root) : root_(root) {}

    static QString name(C c);
    static QString shownAs(C c);
    // "كلام وصوت", "كلام فقط", "صوت فقط", "صامت".
    static QString modeName(int mode);

    int mode(C c) const;
    void set(C c, int mode);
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
    Root& root_;
};

} // namespace velmora
