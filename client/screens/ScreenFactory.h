#pragma once

#include "ui/Screen.h"

#include <memory>

namespace velmora {
class Root;
}

// The screens other parts of the client open by name. Each is made anew when shown.
namespace velmora::screens {

// Titles by which the controller knows which screen is current, to redraw the one that shows
// what a message brought.
namespace title {
inline constexpr char16_t lobby[] = u"الردهة";
inline constexpr char16_t roomList[] = u"الغرف المفتوحة";
inline constexpr char16_t room[] = u"الغرفة";
inline constexpr char16_t friends[] = u"الأصدقاء";
inline constexpr char16_t inbox[] = u"رسائلي";
inline constexpr char16_t stats[] = u"إحصائياتي";
inline constexpr char16_t history[] = u"سجل المباريات";
inline constexpr char16_t tables[] = u"طاولاتي المحفوظة";
inline constexpr char16_t admin[] = u"لوحة تحكم المالك";
inline constexpr char16_t adminGifts[] = u"أكواد الهدايا";
} // namespace title

std::shared_ptr<Screen> lobby(Root& root);
std::shared_ptr<Screen> roomList(Root& root);
std::shared_ptr<Screen> room(Root& root);
std::shared_ptr<Screen> social(Root& root);
std::shared_ptr<Screen> friends(Root& root);
std::shared_ptr<Screen> inbox(Root& root);
std::shared_ptr<Screen> rewards(Root& root);
std::shared_ptr<Screen> stats(Root& root);
std::shared_ptr<Screen> history(Root& root);
std::shared_ptr<Screen> tables(Root& root);
std::shared_ptr<Screen> admin(Root& root);
std::shared_ptr<Screen> adminGifts(Root& root);
std::shared_ptr<Screen> help(Root& root);

} // namespace velmora::screens
