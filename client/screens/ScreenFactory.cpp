#include "screens/ScreenFactory.h"

namespace velmora::screens {

// These areas carry their titles (which choose the ambience) and fill in their rows as the
// rest of the client arrives.

std::shared_ptr<Screen> lobby(Root&)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("الردهة"), QString());
}

std::shared_ptr<Screen> roomList(Root&)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("الغرف المفتوحة"), QString());
}

std::shared_ptr<Screen> social(Root&)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("الرسائل والملفات"), QString());
}

std::shared_ptr<Screen> rewards(Root&)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("المهام والهدايا"), QString());
}

std::shared_ptr<Screen> tables(Root&)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("طاولاتي المحفوظة"),
                                          QStringLiteral("أربع طاولات كحد أقصى"));
}

std::shared_ptr<Screen> help(Root&)
{
    return std::make_shared<SimpleScreen>(
        QStringLiteral("المساعدة والاختصارات"),
        QStringLiteral("كل اختصار يعمل من أي شاشة إلا أثناء الكتابة في حقل نص"));
}

} // namespace velmora::screens
