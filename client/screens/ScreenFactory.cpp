/*
 * Builds screens that hold a title and, for two of them, an introductory line. Each public
 * function ignores the Root it receives and hands its text to one helper, so every call returns a
 * new SimpleScreen and no state is shared. Ten titles come from the header's constants, which
 * other code can compare against; social, rewards and help write theirs in place.
 */
#include "screens/ScreenFactory.h"

namespace velmora::screens {

// These areas carry their titles (which choose the ambience) and fill in their rows as the
// rest of the client arrives.

namespace {

// The name must end in a zero character, as a literal does, because fromUtf16 is given no length.
std::shared_ptr<Screen> titled(const char16_t* name, QString intro = {})
{
    return std::make_shared<SimpleScreen>(QString::fromUtf16(name), std::move(intro));
}

} // namespace

std::shared_ptr<Screen> lobby(Root&)
{
    return titled(title::lobby);
}

std::shared_ptr<Screen> roomList(Root&)
{
    return titled(title::roomList);
}

std::shared_ptr<Screen> room(Root&)
{
    return titled(title::room);
}

std::shared_ptr<Screen> social(Root&)
{
    return titled(u"الرسائل والملفات");
}

std::shared_ptr<Screen> friends(Root&)
{
    return titled(title::friends);
}

std::shared_ptr<Screen> inbox(Root&)
{
    return titled(title::inbox);
}

std::shared_ptr<Screen> rewards(Root&)
{
    return titled(u"المهام والهدايا");
}

std::shared_ptr<Screen> stats(Root&)
{
    return titled(title::stats);
}

std::shared_ptr<Screen> history(Root&)
{
    return titled(title::history);
}

std::shared_ptr<Screen> tables(Root&)
{
    return titled(title::tables, QStringLiteral("أربع طاولات كحد أقصى"));
}

std::shared_ptr<Screen> admin(Root&)
{
    return titled(title::admin);
}

std::shared_ptr<Screen> adminGifts(Root&)
{
    return titled(title::adminGifts);
}

std::shared_ptr<Screen> help(Root&)
{
    return titled(u"المساعدة والاختصارات",
                  QStringLiteral("كل اختصار يعمل من أي شاشة إلا أثناء الكتابة في حقل نص"));
}

} // namespace velmora::screens
