#include "app/Cats.h"

#include "root/Root.h"
#include "base/Settings.h"
#include "ui/Ui.h"
#include "sound/Sfx.h"

namespace velmora {

QString Cats::name(C c)
{
    switch (c) {
    case C::EVENT:
        return QStringLiteral("EVENT");
    case C::CHAT:
        return QStringLiteral("CHAT");
    case C::JOIN:
        return QStringLiteral("JOIN");
    case C::VOICE:
        return QStringLiteral("VOICE");
    case C::INFO:
        return QStringLiteral("INFO");
    case C::RECONNECT:
        return QStringLiteral("RECONNECT");
    }
    return {};
}

QString Cats::shownAs(C c)
{
    switch (c) {
    case C::EVENT:
        return QStringLiteral("تنبيهات اللعبة");
    case C::CHAT:
        return QStringLiteral("رسائل الدردشة");
    case C::JOIN:
        return QStringLiteral("دخول وخروج اللاعبين");
    case C::VOICE:
        return QStringLiteral("الدردشة الصوتية");
    case C::INFO:
        return QStringLiteral("معلومات عامة");
    case C::RECONNECT:
        return QStringLiteral("إعادة الاتصال");
    }
    return {};
}

QString Cats::modeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("كلام فقط");
    case 2:
        return QStringLiteral("صوت فقط");
    case 3:
        return QStringLiteral("صامت");
    default:
        return QStringLiteral("كلام وصوت");
    }
}

int Cats::mode(C c) const
{
    const int m = root_.settings().integer(QStringLiteral("cat_") + name(c), 0);
    return m >= 0 && m <= 3 ? m : 0;
}

void Cats::set(C c, int mode)
{
    root_.settings().setInteger(QStringLiteral("cat_") + name(c), mode);
}

bool Cats::autoVoice() const
{
    return root_.settings().boolean(QStringLiteral("autovoice"), false);
}

void Cats::setAutoVoice(bool on)
{
    root_.settings().setBoolean(QStringLiteral("autovoice"), on);
}

void Cats::say(C c, const QString& text)
{
    const int m = mode(c);
    if (m == 2 || m == 3)
        root_.ui().logOnly(text);
    else
        root_.ui().say(text);
}

void Cats::sound(C c, const QString& event)
{
    const int m = mode(c);
    if (m != 1 && m != 3)
        root_.sfx().play(event);
}

Cats::C Cats::catOf(const QString& text)
{
    if (text.contains(QStringLiteral("انضم")) || text.contains(QStringLiteral("غادر")) ||
        text.contains(QStringLiteral("خرج")))
        return C::JOIN;
    if (text.contains(QStringLiteral("الدردشة الصوتية")) ||
        text.contains(QStringLiteral("الميكروفون")))
        return C::VOICE;
    return C::EVENT;
}

QString Cats::eventSound(const QString& text)
{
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
    const C c = catOf(text);
    sound(c, eventSound(text));
    say(c, text);
}

void Cats::fileChat(const QString& from, const QString& text)
{
    sound(C::CHAT, QStringLiteral("notify"));
    say(C::CHAT, from + QStringLiteral(" يقول: ") + text);
}

} // namespace velmora
