// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ErrorTable.h"

namespace velmora {

// Turns an error code into the Arabic message shown to the user, by a linear search through a
// fixed table. The size 50 is repeated in the header and in lookup, so a new row means changing
// all three: too many rows do not compile, and too few leave empty entries at the end. The
// "unknown" row has to stay, because errText falls back on it for a code that has no row. Codes
// and messages are views of string literals, so they stay valid for the whole run.
const std::array<CodeText, 50> ERR{{
    {u"network", u"تعذر الاتصال بالخادم. تحقق من اتصالك بالإنترنت"},
    {u"no_token", u"سجّل الدخول أولًا"},
    {u"bad_name", u"الاسم غير صالح. من ثلاثة إلى عشرين حرفًا بدون مسافات"},
    {u"short_password", u"كلمة السر قصيرة. ستة أحرف على الأقل"},
    {u"bad_email", u"البريد الإلكتروني غير صالح. اكتبه بالشكل الصحيح"},
    {u"email_taken", u"هذا البريد مسجل من قبل. سجّل الدخول أو استخدم بريدًا آخر"},
    {u"name_taken", u"هذا الاسم مستخدم. اختر اسمًا آخر"},
    {u"wrong_credentials", u"الاسم أو كلمة السر غير صحيحة"},
    {u"banned", u"تم حظر هذا الحساب ولا يمكنه دخول Velmora"},
    {u"room_not_found", u"الغرفة غير موجودة أو الرمز غير صحيح"},
    {u"blocked_by", u"لا يمكنك مراسلة هذا اللاعب"},
    {u"banned_room", u"تم حظرك من هذه الغرفة"},
    {u"room_full", u"الغرفة ممتلئة"},
    {u"already_started", u"اللعبة بدأت بالفعل في هذه الغرفة"},
    {u"already_in_room", u"أنت داخل غرفة بالفعل"},
    {u"user_not_found", u"لا يوجد لاعب بهذا الاسم"},
    {u"user_offline", u"هذا اللاعب غير متصل الآن"},
    {u"invite_offline_paid", u"اللاعب غير متصل. استخدم دعوة لاعب غير متصل، وتكلفتها عشر عملات"},
    {u"invite_self", u"لا يمكنك دعوة نفسك"},
    {u"not_enough_coins", u"عملاتك لا تكفي لهذه الخطوة"},
    {u"uname_bad", u"اسم المستخدم لازم يكون حروف إنجليزية صغيرة أو أرقام أو شرطة سفلية، من "
                   u"ثلاثة إلى عشرين حرفًا"},
    {u"uname_taken", u"اسم المستخدم محجوز، جرّب غيره"},
    {u"uname_same", u"هذا اسم المستخدم الحالي"},
    {u"pm_closed", u"هذا اللاعب يستقبل رسائل أصدقائه فقط"},
    {u"store_bad", u"رقم العنصر غير صحيح"},
    {u"chat_off", u"صاحب الغرفة أوقف الدردشة النصية"},
    {u"club_muted", u"مشرف النادي أوقف كتابتك في دردشة النادي"},
    {u"not_in_club", u"أنت لست عضوًا في نادٍ"},
    {u"not_your_turn", u"ليس دورك الآن"},
    {u"illegal", u"حركة غير صالحة"},
    {u"wild4_blocked", u"لا تلعب وايلد اسحب أربعة ومعك ورقة من اللون الحالي"},
    {u"no_uno", u"لا تحتاج أن تقول أونو الآن"},
    {u"nothing_to_catch", u"لا أحد لم يقل أونو الآن"},
    {u"game_unavailable", u"هذه اللعبة غير متاحة على هذا الخادم بعد"},
    {u"rate_limited", u"طلبات كثيرة جدًا. انتظر قليلًا"},
    {u"server_error", u"خطأ في الخادم. حاول مرة أخرى"},
    {u"server_busy", u"الخادم مزدحم الآن. حاول بعد قليل"},
    {u"forbidden", u"هذه الصلاحية للمالك فقط"},
    {u"gift_invalid", u"كود الهدية غير صحيح"},
    {u"gift_expired", u"انتهت صلاحية كود الهدية"},
    {u"gift_used_up", u"استُخدم هذا الكود بالكامل"},
    {u"gift_already", u"استخدمت هذا الكود من قبل"},
    {u"gift_disabled", u"هذا الكود متوقف"},
    {u"gift_rate", u"محاولات خاطئة كثيرة. انتظر عشر دقائق"},
    {u"mission_not_done", u"لم تكمل هذه المهمة بعد"},
    {u"mission_claimed", u"استلمت مكافأة هذه المهمة"},
    {u"self_friend", u"لا يمكنك إضافة نفسك"},
    {u"bad_disp", u"اسم الظهور من حرفين إلى عشرين حرفًا"},
    {u"no_request", u"لا يوجد طلب صداقة من هذا اللاعب"},
    {u"unknown", u"حدث خطأ غير متوقع. حاول مرة أخرى"},
}};

namespace {

// Compares codes exactly, including case, and returns the first match, so a second row with the
// same code would never be reached. The result points into the table that was passed in and must
// not outlive it; null means no row matched.
const CodeText* lookup(const std::array<CodeText, 50>& table, QStringView code)
{
    for (const CodeText& entry : table) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString errText(QStringView code)
{
    const CodeText* entry = lookup(ERR, code);
    // For "room_full" the first search succeeds and this step is skipped. "Room_Full" differs in
    // case, so it finds nothing and gets the text of "unknown". That second result is used without
    // a null check.
    if (!entry)
        entry = lookup(ERR, u"unknown");
    // Makes a QString of its own from the view, so the caller may keep or change it without
    // touching the table.
    return entry->text.toString();
}

} // namespace velmora
