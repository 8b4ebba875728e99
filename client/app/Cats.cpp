// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Cats.h"

#include "base/Settings.h"
#include "sound/Sfx.h"
#include "ui/Ui.h"

namespace velmora {

namespace {

struct Category
{
    Cats::C c;
    const char16_t* name;    // as the settings key spells it
    const char16_t* shownAs; // as the player hears it
    LevelKey key;
};

// Entries are found by their c field, not by position, but the first one is also the fallback of
// category().
constexpr Category categories[] = {
    {Cats::C::EVENT, u"EVENT", u"تنبيهات اللعبة", setting::category(u"cat_EVENT")},
    {Cats::C::CHAT, u"CHAT", u"رسائل الدردشة", setting::category(u"cat_CHAT")},
    {Cats::C::JOIN, u"JOIN", u"دخول وخروج اللاعبين", setting::category(u"cat_JOIN")},
    {Cats::C::VOICE, u"VOICE", u"الدردشة الصوتية", setting::category(u"cat_VOICE")},
    {Cats::C::INFO, u"INFO", u"معلومات عامة", setting::category(u"cat_INFO")},
    {Cats::C::RECONNECT, u"RECONNECT", u"إعادة الاتصال", setting::category(u"cat_RECONNECT")},
};

const Category& category(Cats::C c)
{
    for (const Category& entry : categories) {
        if (entry.c == c)
            return entry;
    }
    // A value with no entry is treated as EVENT, so the returned reference is valid for any input.
    return categories[0];
}

} // namespace

QString Cats::name(C c)
{
    return QString::fromUtf16(category(c).name);
}

QString Cats::shownAs(C c)
{
    return QString::fromUtf16(category(c).shownAs);
}

QString Cats::modeName(AnnounceMode mode)
{
    switch (mode) {
    case AnnounceMode::speechOnly:
        return QStringLiteral("كلام فقط");
    case AnnounceMode::soundOnly:
        return QStringLiteral("صوت فقط");
    case AnnounceMode::silent:
        return QStringLiteral("صامت");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case AnnounceMode::speechAndSound:
        break;
    }
    return QStringLiteral("كلام وصوت");
}

AnnounceMode Cats::mode(C c) const
{
    // The stored level is the mode's own integer, written by the same cast in set(), so
    // renumbering AnnounceMode would change what saved settings mean.
    return AnnounceMode(settings_.level(category(c).key));
}

void Cats::set(C c, AnnounceMode mode)
{
    settings_.setLevel(category(c).key, int(mode));
}

bool Cats::autoVoice() const
{
    return settings_.flag(setting::autoVoice);
}

void Cats::setAutoVoice(bool on)
{
    settings_.setFlag(setting::autoVoice, on);
}

void Cats::say(C c, const QString& text)
{
    const AnnounceMode m = mode(c);
    // Text that is not to be spoken is still handed to the log.
    if (m == AnnounceMode::soundOnly || m == AnnounceMode::silent)
        ui_.logOnly(text);
    else
        ui_.say(text);
}

void Cats::sound(C c, const QString& event)
{
    const AnnounceMode m = mode(c);
    if (m != AnnounceMode::speechOnly && m != AnnounceMode::silent)
        sfx_.play(event);
}

Cats::C Cats::catOf(const QString& text)
{
    // Joining and leaving are tested before voice, so a text that has both "انضم" and "الدردشة
    // الصوتية" is filed under JOIN, and the JOIN mode decides whether it is heard.
    if (text.contains(QStringLiteral("انضم")) || text.contains(QStringLiteral("غادر")) ||
        text.contains(QStringLiteral("خرج")))
        return C::JOIN;
    if (text.contains(QStringLiteral("الدردشة الصوتية")) ||
        text.contains(QStringLiteral("الميكروفون")))
        return C::VOICE;
    // Text with none of these words counts as a game event.
    return C::EVENT;
}

QString Cats::eventSound(const QString& text)
{
    // These two words pick the sound ahead of the category. They do not change the category
    // itself: a text with "نيترو" and none of the words catOf() looks for plays "power" under the
    // EVENT mode.
    if (text.contains(QStringLiteral("نيترو")))
        return QStringLiteral("power");
    if (text.contains(QStringLiteral("دخل الهدف")))
        return QStringLiteral("goal");
    switch (catOf(text)) {
    case C::JOIN:
        return QStringLiteral("select");
    case C::VOICE:
        return QStringLiteral("toggle");
    default:
        return QStringLiteral("turn");
    }
}

void Cats::fileEvent(const QString& text)
{
    // The category is worked out once, so the sound and the speech obey the same mode.
    const C c = catOf(text);
    sound(c, eventSound(text));
    say(c, text);
}

void Cats::fileChat(const QString& from, const QString& text)
{
    sound(C::CHAT, QStringLiteral("notify"));
    // Only the start of a long line is announced: the rest is not even copied.
    const QStringView line =
        QStringView(text).first(std::min(text.size(), Ui::announcementLimit + 1));
    // The sender's name comes on top of the cut: the limit above counts only the message's own
    // characters.
    say(C::CHAT, from + QStringLiteral(" يقول: ") + line.toString());
}

} // namespace velmora
