// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/RoomOpts.h"

#include "net/Net.h"
#include "ui/Format.h"

#include <initializer_list>

namespace velmora {

namespace {

// An integer option: its default when missing, and also when the stored value is 0 or
// below for the options whose value must be positive.
int readInt(const J& opts, const QString& key, int fallback, bool positive = false)
{
    // With a fallback of 5000 and positive set, a stored 0 or -1 gives 5000 while 1000 stays 1000.
    // Without positive a stored 0 is kept, which the turn timer needs because 0 is its "no limit"
    // value.
    const int v = opts.integer(key, fallback);
    return positive && v <= 0 ? fallback : v;
}

// A string option: its default when missing or empty.
QString readText(const J& opts, const QString& key, const QString& fallback)
{
    // One test covers both cases, since a missing key is read as an empty string.
    const QString v = opts.str(key);
    return v.isEmpty() ? fallback : v;
}

// The value after v in a cycle; a value outside the cycle (set by another client or by the
// server) goes to the cycle's first value.
template <typename T> T nextIn(std::initializer_list<T> cycle, const T& v)
{
    // The loop stops before the last value, so it + 1 always points at a real element. The last
    // value and unknown ones both fall through to the first: in {0, 15, 30, 60}, 15 gives 30, 60
    // gives 0 and 45 gives 0. The cycle must hold at least one value.
    const T* it = cycle.begin();
    for (; it + 1 < cycle.end(); ++it) {
        if (*it == v)
            return *(it + 1);
    }
    return *cycle.begin();
}

// The same rule for text options. The template cannot serve them, because the cycle holds char16_t
// pointers while v is a QString. Each element is wrapped in a QStringView so that the characters
// are compared.
QString nextIn(std::initializer_list<const char16_t*> cycle, const QString& v)
{
    const auto* it = cycle.begin();
    for (; it + 1 < cycle.end(); ++it) {
        if (v == QStringView(*it))
            return QString::fromUtf16(*(it + 1));
    }
    return QString::fromUtf16(*cycle.begin());
}

} // namespace

// Appends the option rows for the room's game to out, without changing the record. Each row shows
// the value now and carries the value its press will send; the display follows only when the rows
// are built again from a changed record. The order of the blocks is the order of the rows, which
// is why some games have more than one block around the rows shared by every game. The callbacks
// keep a reference to net, so it must outlive the rows.
void RoomOpts::roomOptionRows(const RoomRecord& r, RowList& out, Net& net)
{
    const J& o = r.opts;
    const QString& g = r.game;
    // Makes the callback for a press, with its own copies of key and value. The value is fixed
    // when the row is built, so two quick presses send the same value twice instead of moving two
    // steps.
    auto set = [&net](const QString& key, Value value) {
        return [&net, key, value] {
            net.send(QStringLiteral("setopt"),
                     J{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
        };
    };
    // A boolean option: the label names the state now; a press sends its negation.
    auto toggle = [&](const QString& key, bool now, const QString& on, const QString& off,
                      const QString& hint) { out.btn(now ? on : off, hint, set(key, !now)); };
    auto onOff = [](const QString& name) {
        return std::pair{name + QStringLiteral(": مفعّل"), name + QStringLiteral(": متوقف")};
    };
    // An on/off option whose label is its name followed by its state. The value is taken as
    // stored, so an option that counts as on when missing, such as ludo's "safe", has to call
    // toggle itself.
    auto flag = [&](const QString& key, const QString& name, const QString& hint) {
        const auto [on, off] = onOff(name);
        toggle(key, o.boolean(key), on, off, hint);
    };

    if (g == u"uno") {
        // The value is in milliseconds, as the labels show: 3000 is three seconds. Presses go 0,
        // 3000, 5000 and back to 0, and anything except 3000 and 5000 is labelled as open.
        const int v = o.integer(QStringLiteral("callWin"));
        out.btn(fill(QStringLiteral("مهلة نداء أونو: {v}"),
                     {{u"v", v == 3000   ? QStringLiteral("٣ ثوان")
                             : v == 5000 ? QStringLiteral("٥ ثوان")
                                         : QStringLiteral("مفتوحة")}}),
                QStringLiteral("اضغط للتبديل بين مفتوحة و٣ ثوان و٥ ثوان"),
                set(QStringLiteral("callWin"), nextIn({0, 3000, 5000}, v)));
    }
    if (g == u"farkle") {
        // Uses toggle directly because the two labels name two dice orders instead of on and off.
        toggle(QStringLiteral("desc"), o.boolean(QStringLiteral("desc")),
               QStringLiteral("ترتيب الحجر: من الأعلى للأقل"),
               QStringLiteral("ترتيب الحجر: من الأقل للأعلى"),
               QStringLiteral("اضغط للتبديل بين ترتيب النرد"));
    }
    if (g == u"okey") {
        // Several games store their goal under the same key "target", each with its own default
        // and cycle, so the check on the game must stay around it. Here a missing value means one
        // round and the next press sends 3; after 7 it returns to 1.
        const int v = readInt(o, QStringLiteral("target"), 1);
        out.btn(v <= 1 ? QStringLiteral("عدد الجولات للفوز: جولة واحدة")
                       : fill(QStringLiteral("عدد الجولات للفوز: {target}"), {{u"target", v}}),
                QStringLiteral("اضغط للتبديل: جولة واحدة أو ٣ أو ٥ أو ٧"),
                set(QStringLiteral("target"), nextIn({1, 3, 5, 7}, v)));
    }
    if (g == u"goalball") {
        // Missing means 5 goals, so the first press sends 7; from 10 the cycle goes back to 3.
        const int v = readInt(o, QStringLiteral("target"), 5);
        out.btn(fill(QStringLiteral("عدد الأهداف للفوز: {target}"), {{u"target", v}}),
                QStringLiteral("اضغط للتبديل: ٣ أو ٥ أو ٧ أو ١٠ أهداف"),
                set(QStringLiteral("target"), nextIn({3, 5, 7, 10}, v)));
    }
    if (g == u"estate") {
        flag(QStringLiteral("jailNoRent"), QStringLiteral("السجن بلا إيجار"),
             QStringLiteral("عند تفعيله لا يدفع اللاعب إيجارًا لمالك مسجون"));
    }
    if (g == u"ludo") {
        // Safe squares are on unless the room says otherwise.
        const bool safe = !o.has(QStringLiteral("safe")) || o.boolean(QStringLiteral("safe"));
        // With "safe" missing, the row says on and a press sends false. From then on the key
        // exists and its stored value decides.
        toggle(QStringLiteral("safe"), safe, QStringLiteral("مناطق الأمان: مفعّلة"),
               QStringLiteral("مناطق الأمان: متوقفة"),
               QStringLiteral("عند إيقافها يمكن أكل أي قطعة في أي مربع"));
        flag(QStringLiteral("quick"), QStringLiteral("لودو سريع"),
             QStringLiteral("يفوز من يدخل قطعتين فقط بدل أربع"));
        flag(QStringLiteral("kill"), QStringLiteral("أكل إجباري"),
             QStringLiteral("إذا أمكن أكل قطعة خصم فيجب عليك أكلها"));
    }
    if (g == u"uno") {
        flag(QStringLiteral("stack"), QStringLiteral("تراكم اسحب اثنتين"),
             QStringLiteral("يمكن الرد على اسحب اثنتين بمثلها فتتراكم على التالي"));
    }

    // Every game.
    toggle(QStringLiteral("pass"), o.boolean(QStringLiteral("pass")),
           QStringLiteral("تمرير الدور: مسموح"), QStringLiteral("تمرير الدور: غير مسموح"),
           QStringLiteral("عند السماح يمكن للاعب أن يتنازل عن دوره. الألعاب التي لا تسمح "
                          "بالتمرير سترفضه برسالة واضحة"));
    {
        // The default "normal" sits in the middle of the cycle: from there a press sends "slow",
        // then "fast", then "normal" again. An unknown speed is labelled as normal and moves to
        // "fast", the cycle's first value.
        const QString v = readText(o, QStringLiteral("botSpeed"), QStringLiteral("normal"));
        out.btn(fill(QStringLiteral("سرعة البوت: {s}"),
                     {{u"s", v == u"fast"   ? QStringLiteral("سريع")
                             : v == u"slow" ? QStringLiteral("بطيء")
                                            : QStringLiteral("عادي")}}),
                QStringLiteral("تتحكم في سرعة لعب البوتات على الطاولة. اضغط للتبديل بين سريع "
                               "وعادي وبطيء"),
                set(QStringLiteral("botSpeed"), nextIn({u"fast", u"normal", u"slow"}, v)));
    }
    {
        // The value is in seconds and 0 means no limit, so it is read without the positive rule. A
        // room at 60 goes back to 0 on the next press.
        const int v = readInt(o, QStringLiteral("timer"), 0);
        out.btn(fill(QStringLiteral("وقت الدور: {t}"),
                     {{u"t", v == 0 ? QStringLiteral("بدون")
                                    : fill(QStringLiteral("{timer} ثانية"), {{u"timer", v}})}}),
                QStringLiteral("إذا انتهى وقت اللاعب لعب الخادم مكانه وأعلن ذلك. اضغط للتبديل: "
                               "بدون، ١٥، ٣٠، ٦٠ ثانية"),
                set(QStringLiteral("timer"), nextIn({0, 15, 30, 60}, v)));
    }

    if (g == u"domino") {
        flag(QStringLiteral("big"), QStringLiteral("مجموعة كبيرة"),
             QStringLiteral("دومينو بأحجار حتى تسعة وعشرة أحجار لكل لاعب"));
    }
    if (g == u"miles") {
        const int limit = readInt(o, QStringLiteral("limit"), 5000, true);
        // The next value is worked out once, because the hint announces it and the press sends it;
        // computing them apart could let the two disagree. From the default 5000 it is 10000, and
        // from 50000 it wraps to 1000.
        const int next = nextIn({1000, 3000, 5000, 10000, 50000}, limit);
        out.btn(fill(QStringLiteral("حد نقاط المباراة: {limit}"), {{u"limit", limit}}),
                fill(QStringLiteral("اضغط لتغييره إلى {next}"), {{u"next", next}}),
                set(QStringLiteral("limit"), next));
        flag(QStringLiteral("accum"), QStringLiteral("تكديس الأعطال"),
             QStringLiteral("إذا كان مفعّلًا يمكن مهاجمة سيارة متوقفة وتتراكم أعطالها"));
        flag(QStringLiteral("reshuffle"), QStringLiteral("إعادة خلط المتروك"),
             QStringLiteral("إذا كان مفعّلًا تعود الأوراق المتروكة إلى المجموعة ولا تنتهي "
                            "الجولة إلا بالوصول"));
        flag(QStringLiteral("notricks"), QStringLiteral("بلا ردّ بالحيلة"),
             QStringLiteral("إذا كان مفعّلًا لا يمكن إسقاط الهجوم بورقة الحماية بعد وقوعه"));
        // The row for the number of teams exists only at these seat counts; a table of 5 or 7 does
        // not get it.
        if (r.seatCount == 4 || r.seatCount == 6 || r.seatCount == 8 || r.seatCount == 9) {
            const int teams = readInt(o, QStringLiteral("teams"), 2, true);
            // Only 2 or 3 is ever sent: 2 goes to 3, while 3 or more goes back to 2. A missing or
            // zero count was already read as 2, so its first press sends 3.
            const int nextTeams = teams >= 3 ? 2 : teams + 1;
            out.btn(fill(QStringLiteral("عدد الفرق: {teams}"), {{u"teams", teams}}),
                    fill(QStringLiteral("كل فريق يشترك في سيارة واحدة. اضغط لتغييره إلى {next}"),
                         {{u"next", nextTeams}}),
                    set(QStringLiteral("teams"), nextTeams));
        }
    }
    if (g == u"scopa") {
        // "scopa" is the default and the last value of the cycle, so the first press wraps round
        // to "escoba" and the next one returns.
        const QString mode = readText(o, QStringLiteral("mode"), QStringLiteral("scopa"));
        out.btn(fill(QStringLiteral("النمط: {m}"),
                     {{u"m", mode == u"escoba" ? QStringLiteral("إسكوبا، اجمع خمسة عشر")
                                               : QStringLiteral("سكوبا، طابق القيمة")}}),
                QStringLiteral("اضغط للتبديل بين مطابقة القيمة وجمع خمسة عشر"),
                set(QStringLiteral("mode"), nextIn({u"escoba", u"scopa"}, mode)));
        // Goes 11, 15, 21 and back to 11. A stored 0 counts as missing and is shown as 11.
        const int target = readInt(o, QStringLiteral("target"), 11, true);
        const int next = nextIn({11, 15, 21}, target);
        out.btn(fill(QStringLiteral("نقاط الفوز: {target}"), {{u"target", target}}),
                fill(QStringLiteral("أول من يبلغها بفارق نقطتين يفوز. اضغط لتغييرها إلى {next}"),
                     {{u"next", next}}),
                set(QStringLiteral("target"), next));
        const QString teams = readText(o, QStringLiteral("teamMode"), QStringLiteral("two"));
        out.btn(fill(QStringLiteral("اللعب: {m}"),
                     {{u"m", teams == u"two" ? QStringLiteral("فريقان")
                                             : QStringLiteral("ثلاثة فرق في ستة لاعبين")}}),
                QStringLiteral("في أربعة لاعبين فريقان، وفي ستة فريقان أو ثلاثة. اضغط للتبديل"),
                set(QStringLiteral("teamMode"), nextIn({u"two", u"three"}, teams)));
    }
    if (g == u"spades") {
        // From the default 400 a press sends 500, and the next wraps to 200. A value outside the
        // cycle, such as 250, is shown as it is and moves to 200.
        const int target = readInt(o, QStringLiteral("target"), 400, true);
        const int next = nextIn({200, 300, 400, 500}, target);
        out.btn(
            fill(QStringLiteral("حد نقاط المباراة: {target}"), {{u"target", target}}),
            fill(QStringLiteral("أول من يبلغه يفوز. اضغط لتغييره إلى {next}"), {{u"next", next}}),
            set(QStringLiteral("target"), next));
        // The same key as in scopa, with the extra value "solo". A missing value is read as "two",
        // so presses send "three", then "solo", then "two".
        const QString teams = readText(o, QStringLiteral("teamMode"), QStringLiteral("two"));
        out.btn(fill(QStringLiteral("اللعب: {m}"),
                     {{u"m", teams == u"solo" ? QStringLiteral("كل لاعب لنفسه")
                             : teams == u"three" ? QStringLiteral("ثلاثة فرق في ستة لاعبين")
                                                 : QStringLiteral("فريقان")}}),
                QStringLiteral("في أربعة لاعبين فريقان، وفي ستة فريقان أو ثلاثة فرق. في ثلاثة أو "
                               "خمسة كل لاعب لنفسه. اضغط للتبديل"),
                set(QStringLiteral("teamMode"), nextIn({u"solo", u"two", u"three"}, teams)));
    }
    if (g == u"farkle") {
        // Here "teams" is a boolean, while the miles game stores a number of teams under the same
        // key. The two must not be read with each other's type.
        flag(QStringLiteral("teams"), QStringLiteral("فرق"),
             QStringLiteral("في أربعة لاعبين: اللاعب وشريكه المقابل يجمعان نقاطًا مشتركة"));
    }
    if (g == u"ninenine") {
        // The state is read here as well because the row below depends on it. That row appears
        // once the room's record says teams are on, not at the moment the toggle is pressed.
        const bool teams = o.boolean(QStringLiteral("teams"));
        flag(QStringLiteral("teams"), QStringLiteral("فرق"),
             QStringLiteral("من أربعة لاعبين فأكثر: اللاعبون يتوزعون على فرق بالتناوب في "
                            "الجلوس، ويخسر الفريق إذا خرج لاعباه"));
        if (teams && r.seatCount == 6) {
            // Anything other than 3 is shown as 2. The cycle starts with 3 for that reason: a
            // count that is not set yet shows 2 and moves to 3, whereas {2, 3} would make the
            // first press send 2 and change nothing on screen.
            const int count = o.integer(QStringLiteral("teamCount"));
            out.btn(fill(QStringLiteral("عدد الفرق: {n}"), {{u"n", count == 3 ? 3 : 2}}),
                    QStringLiteral("اضغط للتبديل بين فريقين وثلاثة فرق"),
                    set(QStringLiteral("teamCount"), nextIn({3, 2}, count)));
        }
    }
    if (g == u"farkle") {
        // The default 2000 is the last of the cycle, so the first press in a new room sends 1000.
        const int target = readInt(o, QStringLiteral("target"), 2000, true);
        const int next = nextIn({1000, 1500, 2000}, target);
        out.btn(fill(QStringLiteral("هدف النقاط: {target}"), {{u"target", target}}),
                fill(QStringLiteral("اضغط لتغييره إلى {next}"), {{u"next", next}}),
                set(QStringLiteral("target"), next));
    }
    if (g == u"bearrush") {
        // The default 300 is the first of the cycle: presses send 400, then 500, then 300. A
        // stored 350 is displayed as 350 and its next press sends 300.
        const int end = readInt(o, QStringLiteral("end"), 300, true);
        const int next = nextIn({300, 400, 500}, end);
        out.btn(fill(QStringLiteral("خط النهاية: {end}"), {{u"end", end}}),
                fill(QStringLiteral("اضغط لتغييره إلى {next}"), {{u"next", next}}),
                set(QStringLiteral("end"), next));
    }
}

} // namespace velmora
