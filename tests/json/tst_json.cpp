/*
 * Checks the JSON reader and writer in both text forms, UTF-16 through parse and write and UTF-8
 * through parseUtf8 and writeUtf8. Fixed rows pin exact values, error messages and output texts,
 * while seeded random loops compare the reader with std::from_chars and QString::fromUtf8, and the
 * integer writer with std::to_chars. Most reading tests go through a few shared helpers that run
 * an entry point and hand back either the value or the error text, with the QString side as the
 * yardstick. The tests share no mutable state, so each can run alone.
 */
#include "common/Json.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace Qt::StringLiterals;

// Data columns and QFETCH go through Qt's meta-type system, so the type has to be known to it
// before a row can carry one.
Q_DECLARE_METATYPE(velmora::Value)

namespace {

// Both entry points, which must agree; the QString one is the reference.
Value parseBoth(const QString& text)
{
    // If this throws, the exception goes straight to the caller and the UTF-8 side is not run, so
    // texts that should fail are checked through errorOf and errorOfUtf8 instead.
    const Value fromText = Json::parse(text);
    const Value fromBytes = Json::parseUtf8(text.toUtf8());
    // qFail records the failure but does not leave the function. The caller still gets the
    // reference value and may go on to report a second mismatch.
    if (!(fromText == fromBytes))
        QTest::qFail("parseUtf8 should give the same value as parse", __FILE__, __LINE__);
    return fromText;
}

// The error message of parsing text, "" when it parses.
QString errorOf(QStringView text)
{
    try {
        // The value is dropped on purpose; only whether it throws matters. Just JsonParseError is
        // caught, so an exception of another type still escapes and fails the test.
        Json::parse(text);
    } catch (const JsonParseError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The UTF-8 twin of errorOf. The two results can be compared as strings because positions in both
// messages count UTF-16 units, not bytes.
QString errorOfUtf8(QByteArrayView bytes)
{
    try {
        Json::parseUtf8(bytes);
    } catch (const JsonParseError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

J object(const QString& text)
{
    return asJ(Json::parse(text));
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

// QTest pairs each slot ending in _data with the slot of the same name without the suffix and runs
// the latter once per row, so a rename has to change both. Slots without such a partner run once.
class JsonTest : public QObject
{
    Q_OBJECT

private slots:
    void readsValues_data();
    void readsValues();
    void keepsNumbersAsDoubles();
    void readsDecimalsExactly_data();
    void readsDecimalsExactly();
    void readsEscapedStringsOfAnyLength();
    void rejectsMalformedText_data();
    void rejectsMalformedText();
    void limitsNesting_data();
    void limitsNesting();
    void deepestNestingFitsASmallStack();
    void treatsUnicodeSpacesAsWhitespace_data();
    void treatsUnicodeSpacesAsWhitespace();
    void byteOrderMark();
    void readsUtf8LikeFromUtf8_data();
    void readsUtf8LikeFromUtf8();
    void readsRandomBytesLikeFromUtf8();
    void writesNumbers_data();
    void writesNumbers();
    void writesIntegersLikeToChars();
    void writesStrings_data();
    void writesStrings();
    void writesStructures_data();
    void writesStructures();
    void keepsKeyOrder();
    void repeatedKeyKeepsFirstPosition_data();
    void repeatedKeyKeepsFirstPosition();
    void largeObjectsStayIndexed();
    void convertsNumbers_data();
    void convertsNumbers();
    void accessorsGiveDefaults();
    void roundTrips_data();
    void roundTrips();
};

void JsonTest::readsValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("expected");

    // Reading stops once the first value is complete, so the trailing word is neither parsed nor
    // reported. The leading blank is skipped.
    QTest::newRow("object then a further word")
        << u" {\"a\": 1, \"b\": [true, null, \"x\"]} word"_s
        << Value(J{{u"a"_s, 1.0}, {u"b"_s, List{true, nullptr, u"x"_s}}});
    QTest::newRow("empty object") << u"{}"_s << Value(J());
    QTest::newRow("empty object with blanks") << u"{ \n}"_s << Value(J());
    QTest::newRow("empty list") << u"[ ]"_s << Value(List());
    QTest::newRow("nested") << u"{\"a\":{\"b\":[[],{}]}}"_s
                            << Value(J{{u"a"_s, J{{u"b"_s, List{List(), J()}}}}});
    QTest::newRow("arabic text") << u"\"مرحبا بكم\""_s << Value(u"مرحبا بكم"_s);
    QTest::newRow("empty string") << u"\"\""_s << Value(QString());
    // Same rule as for the trailing word above, here with text that would itself be a valid value:
    // the result is 1 and the 2 is left unread.
    QTest::newRow("second value ignored") << u"1 2"_s << Value(1.0);
    QTest::newRow("false") << u"false"_s << Value(false);

    // The reader steps over what it does not need to look at.
    QTest::newRow("literal letters not examined")
        << u"[tXYZ,fABCD,nOPE]"_s << Value(List{true, false, nullptr});
    // The x sits where the opening quote of the key belongs and is stepped over, so the key is a.
    // Only the closing quote is searched for.
    QTest::newRow("key quote not examined") << u"{xa\":1}"_s << Value(J{{u"a"_s, 1.0}});
    QTest::newRow("colon not examined") << u"{\"a\"=1}"_s << Value(J{{u"a"_s, 1.0}});
    // After a member's value, a unit that is no comma ends the object whatever it is, so the round
    // bracket closes it. The next row shows the same for lists with a semicolon.
    QTest::newRow("closing brace not examined") << u"{\"a\":1)"_s << Value(J{{u"a"_s, 1.0}});
    QTest::newRow("closing bracket not examined") << u"[1;"_s << Value(List{1.0});

    // An unknown escape stands for the character itself: \q reads as q, by the same route that
    // serves the quote, the backslash and the slash.
    QTest::newRow("escapes") << u"\"\\n\\t\\r\\b\\f\\\"\\\\\\/\\q\""_s
                             << Value(u"\n\t\r\b\f\"\\/q"_s);
    QTest::newRow("unicode escape") << u"\"\\u00e9\\u0645\""_s << Value(u"éم"_s);
    QTest::newRow("surrogate pair from two escapes")
        << u"\"\\ud83d\\ude00\""_s << Value(QString::fromUcs4(U"\U0001F600", 1));
    // The unit must survive as 0xDC00 and not turn into a replacement character. The source text
    // is plain ASCII, so the detour through toUtf8 in parseBoth loses nothing.
    QTest::newRow("lone surrogate escape kept")
        << u"\"\\udc00\""_s << Value(QString(QChar(0xDC00)));

    QTest::newRow("negative with exponent") << u"-2.5e3"_s << Value(-2500.0);
    // The reader is wider than the JSON grammar here: a plus sign, a point without digits on one
    // side and leading zeros are all accepted. Tightening the reader would break these rows.
    QTest::newRow("plus sign") << u"+1"_s << Value(1.0);
    QTest::newRow("leading point") << u".5"_s << Value(0.5);
    QTest::newRow("trailing point") << u"1."_s << Value(1.0);
    QTest::newRow("exponent sign") << u"1E+2"_s << Value(100.0);
    QTest::newRow("leading zeros") << u"007"_s << Value(7.0);
    QTest::newRow("negative zero") << u"-0"_s << Value(-0.0);
    // With 24 digits this is past 2^64, so the digits cannot be gathered in a 64-bit integer
    // without loss; the nearest double is still expected.
    QTest::newRow("long integer") << u"123456789012345678901234"_s
                                  << Value(123456789012345678901234.0);
    // A magnitude too large for a double is no error: it becomes an infinity with the sign of the
    // text. The row below does the same at the other end, where the value becomes zero.
    QTest::newRow("overflow is infinite")
        << u"[1e999,-1e999]"_s << Value(List{infinity, -infinity});
    QTest::newRow("underflow is zero") << u"1e-999"_s << Value(0.0);
    // Doubles near zero are multiples of about 4.94e-324, so 4.9e-324 is nearest to the first of
    // them and must not be flushed to zero.
    QTest::newRow("smallest subnormal")
        << u"4.9e-324"_s << Value(std::numeric_limits<double>::denorm_min());
}

void JsonTest::readsValues()
{
    QFETCH(QString, text);
    QFETCH(Value, expected);
    const Value v = parseBoth(text);
    QVERIFY2(v == expected, qPrintable(u"%1 should read as %2, read as %3"_s.arg(
                                text, Json::write(expected), Json::write(v))));
}

void JsonTest::keepsNumbersAsDoubles()
{
    const J j = object(u"{\"a\":1,\"b\":2.5}"_s);
    // The kind is checked apart from the value, since a 1 stored as an integer would give the same
    // number() and pass the comparison below.
    QVERIFY2(j.find(u"a"_s)->kind() == Value::Kind::Number,
             "an integral JSON number should be read as a double");
    QCOMPARE(*j.find(u"a"_s)->number(), 1.0);
}

// Number texts of one form each, from a seeded generator.
enum class NumberForm {
    Decimals,  // up to 18 digits with a point somewhere
    Shortest,  // any finite double in the shortest text that reads back
    Seventeen, // any finite double with 17 significant digits
    Integers,  // 1 to 20 digits, past 2^53 and 2^64 too
    Exponents, // up to 19 digits and an exponent, e or E, signed or not
    Zeros,     // leading zeros before and after the point
    Edges,     // around the smallest normal and the largest double
};
Q_DECLARE_METATYPE(NumberForm)

void JsonTest::readsDecimalsExactly_data()
{
    QTest::addColumn<NumberForm>("form");
    QTest::newRow("decimals") << NumberForm::Decimals;
    QTest::newRow("shortest") << NumberForm::Shortest;
    QTest::newRow("seventeen digits") << NumberForm::Seventeen;
    QTest::newRow("integers") << NumberForm::Integers;
    QTest::newRow("exponents") << NumberForm::Exponents;
    QTest::newRow("leading zeros") << NumberForm::Zeros;
    QTest::newRow("range edges") << NumberForm::Edges;
}

void JsonTest::readsDecimalsExactly()
{
    // Each must read as the correctly rounded double, as std::from_chars gives it, through
    // both entry points.
    QFETCH(NumberForm, form);
    // The form is added to the fixed seed, so each row has its own sequence and a failure repeats
    // on the next run. Adding or reordering random draws changes all later texts of that row.
    QRandomGenerator random(77 + int(form));
    // A count of 0 gives an empty string, which the leading zeros form relies on when it draws no
    // digits before the point.
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += char('0' + random.bounded(10));
        return text;
    };
    // Random bits cover all exponents evenly, subnormals included. Patterns with all exponent bits
    // set are infinities or NaNs, about 1 in 2048, and are drawn again.
    const auto anyDouble = [&] {
        double d;
        do {
            d = std::bit_cast<double>(random.generate64());
        } while (!std::isfinite(d));
        return d;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = random.bounded(3) == 0 ? "-" : "";
        char buffer[64];
        switch (form) {
        case NumberForm::Decimals: {
            // At least one digit is drawn, so the bound for the point is never zero. With 1234 and
            // point 2 the text is 12.34; with point 0 no point is written and the text is a plain
            // integer.
            const std::string d = digits(int(random.bounded(1, 19)));
            const size_t point = random.bounded(quint32(d.size()));
            text.append(d, 0, point);
            if (point != 0)
                text += '.';
            text.append(d, point);
            break;
        }
        case NumberForm::Shortest:
            // Without a precision, to_chars gives the fewest digits that read back to the same
            // double. It writes no terminating zero, so the string is built from the start and the
            // returned end.
            text += std::string(buffer, std::to_chars(buffer, buffer + 64, anyDouble()).ptr);
            break;
        case NumberForm::Seventeen:
            // Seventeen significant digits are enough to tell any two doubles apart, so the text
            // has exactly one correct reading.
            text += std::string(buffer, size_t(std::snprintf(buffer, 64, "%.17g", anyDouble())));
            break;
        case NumberForm::Integers:
            // The shift by 0 to 63 spreads the sizes over all bit widths. Unshifted random values
            // would nearly all have 19 or 20 digits.
            text += std::to_string(random.generate64() >> random.bounded(64));
            // One time in eight a further digit is put on, which can take a 20-digit number past
            // 2^64, where gathering the digits in 64 bits would wrap round.
            if (random.bounded(8) == 0)
                text += digits(1);
            break;
        case NumberForm::Exponents:
            text += digits(int(random.bounded(1, 20)));
            if (random.bounded(2) == 0) {
                text += '.';
                text += digits(int(random.bounded(1, 6)));
            }
            text += random.bounded(2) == 0 ? "e" : "E";
            text += std::array{"", "+", "-"}[random.bounded(3)];
            // The exponent goes up to 339, beyond the range of a double on both sides, so some
            // texts overflow or underflow and are dropped below while others land close to the
            // limits.
            text += std::to_string(random.bounded(340));
            break;
        case NumberForm::Zeros:
            // Up to 3 zeros, then up to 2 digits, may leave nothing before the point, but at least
            // one digit always follows the up to 24 zeros after it. Those zeros shift the value
            // without being significant digits: 0.00012 has two, not six.
            text.append(random.bounded(4), '0');
            text += digits(int(random.bounded(0, 3)));
            text += '.';
            text.append(random.bounded(25), '0');
            text += digits(int(random.bounded(1, 19)));
            break;
        case NumberForm::Edges: {
            // A thousand doubles either side of the smallest normal, or below the largest.
            const bool low = random.bounded(2) == 0;
            // For positive doubles the bit patterns, read as integers, are in the same order as
            // the values, so adding or taking away 1 steps to the neighbouring double. Steps below
            // the smallest normal give subnormals.
            const uint64_t edge = std::bit_cast<uint64_t>(low ? std::numeric_limits<double>::min()
                                                              : std::numeric_limits<double>::max());
            const double near = std::bit_cast<double>(low ? edge + random.bounded(2001) - 1000
                                                          : edge - random.bounded(1000));
            // The precision of 14 to 19 gives 15 to 20 significant digits, so some texts are
            // coarser than the double. The largest one with 14 decimals is 1.79769313486232e+308,
            // which rounds up out of range and is dropped below.
            text += std::string(buffer, size_t(std::snprintf(buffer, 64, "%.*e",
                                                             int(random.bounded(14, 20)), near)));
            break;
        }
        }
        double expected = 0;
        // from_chars takes a leading minus but no leading plus, so a text starts with a minus or
        // none. It must also use up the whole text: a partial reading would be no reference for
        // the reader, which takes the entire run.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
        if (error != std::errc() || end != text.data() + text.size())
            continue; // out of range, which the reader takes as infinity or zero
        const QString asText = QString::fromStdString(text);
        Value v;
        try {
            v = parseBoth(asText);
        } catch (const JsonParseError& e) {
            QFAIL(qPrintable(u"%1 should read as a number: %2"_s.arg(asText, e.what())));
        }
        const std::optional<double> got = v.number();
        // The bits are compared, not the values: this tells -0 from 0 and allows no difference in
        // the last place, whereas QCOMPARE on doubles accepts nearly equal ones.
        if (!got || std::bit_cast<uint64_t>(*got) != std::bit_cast<uint64_t>(expected))
            QFAIL(qPrintable(u"%1 should read as the nearest double, %2; read as %3"_s.arg(
                asText, QString::number(expected, 'g', 17),
                got ? QString::number(*got, 'g', 17) : u"no number"_s)));
    }
}

// Strings of every length up to a few hundred units, mixing ASCII, Arabic, emoji, controls,
// quotes and backslashes, sent with any character escaped or not (\u in either case, or the
// short escapes), must read back as they were: the reader copies runs in blocks of 16 bytes
// and decodes into a buffer that grows, and each of those edges is crossed somewhere.
void JsonTest::readsEscapedStringsOfAnyLength()
{
    QRandomGenerator random(91);
    // The surrogate pair comes only as one whole piece, so in the built string every low surrogate
    // directly follows its high one; the escaping below depends on this.
    const QString pieces[] = {
        u"a"_s,     u"Z"_s,      u" "_s,      u"0"_s,
        u"/"_s,     u"\u0645"_s, u"\u0631"_s, QString::fromUcs4(U"\U0001F3B2", 1),
        u"\""_s,    u"\\"_s,     u"\n"_s,     QString(QChar(1)),
        u"\u00e9"_s};
    // The first 600 rounds stay under 40 units, to meet the edges of single blocks often; the rest
    // go up to 700, so that a decoding buffer has to grow.
    for (int round = 0; round < 3000; ++round) {
        QString original;
        const int length = int(random.bounded(round < 600 ? 40 : 700));
        // The last piece may be the emoji, which is two units long, so the string can end one unit
        // past the drawn length.
        while (original.size() < length)
            original += pieces[random.bounded(int(std::size(pieces)))];
        QString text = u"\""_s;
        bool escapeLowHalf = false;
        for (const QChar c : original) {
            const char16_t u = c.unicode();
            // A pair is escaped whole or not at all: half of one has no UTF-8 form.
            const bool mustEscape = u == '"' || u == '\\' || u < 0x20;
            // A low surrogate repeats the choice made for its high half and draws no number of its
            // own. For other characters a quote, a backslash and a control are always escaped and
            // the rest one time in three.
            const bool escape =
                c.isLowSurrogate() ? escapeLowHalf : mustEscape || random.bounded(3) == 0;
            // Set after the choice above and on every unit: after a unit that is no high surrogate
            // it falls back to false.
            escapeLowHalf = c.isHighSurrogate() && escape;
            if (!escape) {
                text += c;
            } else if (u == '\n' && random.bounded(2) == 0) {
                text += u"\\n"_s;
            } else if ((u == '"' || u == '\\') && random.bounded(2) == 0) {
                text += u'\\' + QString(c);
            } else {
                const QString hex = u"%1"_s.arg(uint(u), 4, 16, QChar(u'0'));
                text += u"\\u"_s + (random.bounded(2) == 0 ? hex : hex.toUpper());
            }
        }
        text += u'"';
        const Value v = parseBoth(text);
        if (!(v == Value(original)))
            QFAIL(qPrintable(u"%1 should read back as it was"_s.arg(text)));
    }
}

void JsonTest::rejectsMalformedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Positions count UTF-16 units from 0, and the offending character follows the colon.
    QTest::newRow("bad start") << u"x"_s << u"bad json at 0: x"_s;
    QTest::newRow("bad start after blanks") << u"  }"_s << u"bad json at 2: }"_s;
    QTest::newRow("bad start inside list") << u"[1, ?]"_s << u"bad json at 4: ?"_s;
    // Bracket, quote, four letters, quote and comma take units 0 to 7, so x is at 8. In UTF-8 the
    // letters take two bytes each and x is at byte 12, so parseUtf8 has to convert its position.
    QTest::newRow("position in UTF-16 after arabic") << u"[\"سلام\",x]"_s << u"bad json at 8: x"_s;
    // The emoji is one character but two UTF-16 units, at 2 and 3, which puts x at 6. Counting
    // characters would give 5 and counting bytes 8.
    QTest::newRow("position in UTF-16 after emoji") << u"[\"😀\",x]"_s << u"bad json at 6: x"_s;
    QTest::newRow("bad arabic start") << u"[ب]"_s << u"bad json at 1: ب"_s;

    // Text that runs out is reported at its end, so in this group the position is the length of
    // the text, wherever the open value began.
    QTest::newRow("empty") << u""_s << u"json ends inside a value at 0"_s;
    QTest::newRow("blanks only") << u" \n\t "_s << u"json ends inside a value at 4"_s;
    QTest::newRow("inside object") << u"{"_s << u"json ends inside a value at 1"_s;
    QTest::newRow("after object value") << u"{\"a\":1"_s << u"json ends inside a value at 6"_s;
    QTest::newRow("inside key") << u"{\"a"_s << u"json ends inside a value at 3"_s;
    QTest::newRow("before colon") << u"{\"a\" "_s << u"json ends inside a value at 5"_s;
    QTest::newRow("before object value") << u"{\"a\":"_s << u"json ends inside a value at 5"_s;
    QTest::newRow("inside list") << u"[1,"_s << u"json ends inside a value at 3"_s;
    QTest::newRow("after list item") << u"[1"_s << u"json ends inside a value at 2"_s;
    QTest::newRow("inside string") << u"\"abc"_s << u"json ends inside a value at 4"_s;
    QTest::newRow("inside escape") << u"\"ab\\"_s << u"json ends inside a value at 4"_s;
    QTest::newRow("inside unicode escape") << u"\"\\u12"_s << u"json ends inside a value at 5"_s;
    // The letters after t are not compared, but they must be there: a cut-off literal is an error,
    // while tXYZ reads as true.
    QTest::newRow("inside true") << u"tru"_s << u"json ends inside a value at 3"_s;
    QTest::newRow("inside false") << u"[fals"_s << u"json ends inside a value at 5"_s;
    QTest::newRow("inside null") << u"nul"_s << u"json ends inside a value at 3"_s;

    // The reader first takes the longest run of number characters and then judges it as a whole,
    // so the message shows the complete run and the position of its first unit.
    QTest::newRow("minus inside run") << u"1-2"_s << u"bad number at 0: 1-2"_s;
    QTest::newRow("sign only") << u"[1,-]"_s << u"bad number at 3: -"_s;
    QTest::newRow("two points") << u"1.2.3"_s << u"bad number at 0: 1.2.3"_s;
    QTest::newRow("exponent without digits") << u"1e"_s << u"bad number at 0: 1e"_s;
    QTest::newRow("point only") << u"."_s << u"bad number at 0: ."_s;
    // An e counts as a number character even at the start, so this is a bad number, unlike x,
    // which is bad json.
    QTest::newRow("exponent only") << u"e5"_s << u"bad number at 0: e5"_s;
    QTest::newRow("two signs") << u"+-1"_s << u"bad number at 0: +-1"_s;

    // The position is that of the backslash, not of the wrong digit: quote, a and b are units 0 to
    // 2, so it is 3.
    QTest::newRow("non-hex digit in escape") << u"\"ab\\u12G4\""_s << u"bad \\u escape at 3"_s;
    // The four units after u are taken without looking for the end of the string, so the quotes
    // here are bad digits and not a closing quote.
    QTest::newRow("quote in escape") << u"\"\\u1\"2\""_s << u"bad \\u escape at 1"_s;
    QTest::newRow("arabic in escape") << u"\"\\uم000\""_s << u"bad \\u escape at 1"_s;
}

void JsonTest::rejectsMalformedText()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // errorOf gives an empty string when the text parses, and no row expects an empty message, so
    // a text that is wrongly accepted fails here too.
    const QString fromText = errorOf(text);
    QVERIFY2(fromText == message,
             qPrintable(u"%1 should fail with \"%2\", got \"%3\""_s.arg(text, message, fromText)));
    const QString fromBytes = errorOfUtf8(text.toUtf8());
    QVERIFY2(fromBytes == message,
             qPrintable(u"parseUtf8 should fail like parse with \"%1\", got \"%2\""_s.arg(
                 message, fromBytes)));
}

void JsonTest::limitsNesting_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::newRow("lists") << u"["_s << u"]"_s;
    QTest::newRow("objects") << u"{\"k\":"_s << u"}"_s;
}

void JsonTest::limitsNesting()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    // For two levels of lists this gives [[1]]. The innermost 1 is no container and adds no level.
    const auto nested = [&](int levels) {
        return open.repeated(levels) + u"1"_s + close.repeated(levels);
    };
    // The limit itself is allowed; the first level beyond it is refused. The texts below spell out
    // 512, so a change of maxDepth has to be carried into them.
    const QString deepest = nested(Json::maxDepth);
    QVERIFY2(errorOf(deepest).isEmpty(), "512 levels of nesting should parse");
    QVERIFY2(errorOfUtf8(deepest.toUtf8()).isEmpty(), "512 levels should parse from UTF-8 too");

    const QString message =
        u"json nested deeper than 512 levels at %1"_s.arg(open.size() * Json::maxDepth);
    // The position is that of the first opener too many. For lists each opener is one unit, giving
    // 512; for objects it is five units, giving 5 * 512 = 2560.
    const QString tooDeep = nested(Json::maxDepth + 1);
    QCOMPARE(errorOf(tooDeep), message);
    QCOMPARE(errorOfUtf8(tooDeep.toUtf8()), message);

    // Far deeper text fails the same way instead of exhausting the stack.
    QCOMPARE(errorOf(open.repeated(200000)), message);
}

// Every repeated piece opens an object and a list, so half of maxDepth repeats reach the full
// depth while both kinds of container take turns on the stack.
void JsonTest::deepestNestingFitsASmallStack()
{
    // Messages are parsed on the connection's threads; on Windows a thread has 1 MiB of stack.
    const QString text =
        u"{\"k\":["_s.repeated(Json::maxDepth / 2) + u"1"_s + u"]}"_s.repeated(Json::maxDepth / 2);
    // Written by the worker and read only after wait has returned, which orders the two accesses,
    // so no lock is needed. The lambda holds references to locals, so the thread must not outlive
    // this function.
    bool parsed = false;
    QThread* thread = QThread::create(
        [&] { parsed = errorOf(text).isEmpty() && errorOfUtf8(text.toUtf8()).isEmpty(); });
    // The stack size is used when the thread is started, so it has to be set before start.
    thread->setStackSize(1024 * 1024);
    thread->start();
    QVERIFY2(thread->wait(30000), "parsing on a small stack should finish");
    delete thread;
    QVERIFY2(parsed, "512 levels should parse within 1 MiB of stack");
}

void JsonTest::treatsUnicodeSpacesAsWhitespace_data()
{
    QTest::addColumn<QChar>("space");
    QTest::addColumn<bool>("isBlank");
    QTest::newRow("no-break space") << QChar(0x00A0) << true;
    QTest::newRow("figure space") << QChar(0x2007) << true;
    QTest::newRow("narrow no-break space") << QChar(0x202F) << true;
    QTest::newRow("ideographic space") << QChar(0x3000) << true;
    QTest::newRow("line separator") << QChar(0x2028) << true;
    QTest::newRow("next line") << QChar(0x0085) << true;
    QTest::newRow("vertical tab") << QChar(0x000B) << true;
    // Despite its name, U+200B does not have the White_Space property in Unicode, so it must not
    // be skipped.
    QTest::newRow("zero-width space") << QChar(0x200B) << false;
}

void JsonTest::treatsUnicodeSpacesAsWhitespace()
{
    QFETCH(QChar, space);
    QFETCH(bool, isBlank);
    // The character stands before the first brace, after it, on both sides of the colon and the
    // comma, and round the closing brace, so each place where the reader skips blanks is tried in
    // one text.
    const QString text = QString(space) + u"{"_s + space + u"\"a\""_s + space + u":"_s + space +
                         u"[1"_s + space + u","_s + space + u"2]"_s + space + u"}"_s;
    if (isBlank) {
        const Value v = parseBoth(text);
        QVERIFY2(v == Value(J{{u"a"_s, List{1.0, 2.0}}}),
                 "the character should be skipped as whitespace everywhere");
    } else {
        // A character that is no blank fails right at the start of the text, before the other
        // places matter, hence position 0.
        QCOMPARE(errorOf(text), u"bad json at 0: "_s + space);
    }
}

void JsonTest::byteOrderMark()
{
    // QString::fromUtf8 drops a leading mark, and parseUtf8 reads as if through it; in a
    // QString the mark is a character like any other.
    QCOMPARE(errorOf(u"\uFEFF1"_s), u"bad json at 0: \uFEFF"_s);
    // The literal is split because a \x escape takes as many hex digits as follow, and the 1 would
    // become part of the last byte.
    QVERIFY2(Json::parseUtf8("\xEF\xBB\xBF"
                             "1") == Value(1.0),
             "a leading byte-order mark should be skipped in UTF-8");
    // The mark does not count towards positions: x is reported at 0, as if the text began with it.
    QCOMPARE(errorOfUtf8("\xEF\xBB\xBF"
                         "x"),
             u"bad json at 0: x"_s);
}

void JsonTest::readsUtf8LikeFromUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("bad lead byte") << QByteArray("[\"a\xFF"
                                                 "b\",\x80]");
    // Two bytes of a three-byte sequence are followed by the closing quote. A decoder that trusted
    // the lead byte would swallow the quote and read on into the list.
    QTest::newRow("truncated before quote") << QByteArray("[\"\xE4\xB8\",1]");
    QTest::newRow("truncated at end") << QByteArray("\"\xF0\x9F\x98");
    // Overlong forms, the encoded surrogate and the value past U+10FFFF in these rows are not
    // well-formed UTF-8. What counts is that each gives the same replacement characters as
    // fromUtf8, in number too, since that moves later positions.
    QTest::newRow("overlong") << QByteArray("\"\xC0\xAF\xE0\x80\xAF\"");
    QTest::newRow("encoded surrogate") << QByteArray("\"\xED\xA0\x80\"");
    QTest::newRow("past U+10FFFF") << QByteArray("\"\xF4\x90\x80\x80\"");
    QTest::newRow("escaped bad byte") << QByteArray("\"\\\xC3\"x");
    // The escape covers one UTF-16 unit, the high half, and the low half follows as an ordinary
    // unit; together they must still come out as one emoji.
    QTest::newRow("escaped emoji") << QByteArray("\"\\\xF0\x9F\x98\x80\"");
    QTest::newRow("bad byte starts value") << QByteArray("[1,\xC3]");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[\"\xEF\xBB\xBF\"]");
    QTest::newRow("byte-order mark then bad") << QByteArray("\xEF\xBB\xBF\x01");
    // A literal spans four UTF-16 units, so t takes the first emoji and the high half of the
    // second. The reader then goes on from a point inside one four-byte sequence.
    QTest::newRow("literal steps into emoji") << QByteArray("[t\xF0\x9F\x98\x80\xF0\x9F\x98\x80]");
    // The high half takes the place of the unexamined quote, so the key begins with the lone low
    // half. The next row does the same with the colon, and there the low half is where the value
    // should start.
    QTest::newRow("key quote is emoji half") << QByteArray("{\xF0\x9F\x98\x80"
                                                           "a\":1}");
    QTest::newRow("colon is emoji half") << QByteArray("{\"a\"\xF0\x9F\x98\x80"
                                                       "1}");
    // The minus is at byte 10 but at unit 7: the emoji shrinks from four bytes to two units and
    // the letter from two to one.
    QTest::newRow("error after emoji") << QByteArray("[\"\xF0\x9F\x98\x80\xD8\xB3\",-]");
    QTest::newRow("no-break space") << QByteArray("\xC2\xA0[\xE3\x80\x80"
                                                  "1]");
    QTest::newRow("text ends after multibyte") << QByteArray("[\"\xD8\xB3\xD8\xB3");
}

void JsonTest::readsUtf8LikeFromUtf8()
{
    QFETCH(QByteArray, bytes);
    const QString text = QString::fromUtf8(bytes);
    const QString textError = errorOf(text);
    const QString bytesError = errorOfUtf8(bytes);
    QVERIFY2(
        textError == bytesError,
        qPrintable(u"parseUtf8 should fail exactly like parse(fromUtf8): \"%1\" vs \"%2\""_s.arg(
            textError, bytesError)));
    // Only when both sides succeed are there values to compare; otherwise parse would throw here.
    if (textError.isEmpty()) {
        QVERIFY2(Json::parse(text) == Json::parseUtf8(bytes),
                 "parseUtf8 should give the value parse gives for fromUtf8 of the bytes");
    }
}

void JsonTest::readsRandomBytesLikeFromUtf8()
{
    // Strings of well-formed characters of every length mixed with stray bytes, short and
    // long enough for the block decoders, decoded both ways.
    QRandomGenerator random(20240611);
    // None of the pieces holds a quote, a backslash or a control, so the body can go between
    // quotes as it is. None holds the byte 0xEF either, so a body cannot begin with a byte-order
    // mark, which fromUtf8 would drop.
    const char* const pieces[] = {
        "a",    " ",    "\xD8\xB3", "\xD9\x84", "\xC2\xA0", "\xE2\x80\x8F", "\xF0\x9F\x98\x80",
        "\xC3", "\x80", "\xBF",     "\xC0\xAF", "\xE0\x80", "\xED\xA0\x80", "\xF4\x90",
        "\xFF", "\xDF"};
    for (int round = 0; round < 20000; ++round) {
        QByteArray body;
        const int length = int(random.bounded(1, 40));
        for (int i = 0; i < length; ++i) {
            // Mostly Arabic letters and blanks, as in real messages.
            const int pick = random.bounded(4) != 0 ? int(random.bounded(4))
                                                    : int(random.bounded(int(std::size(pieces))));
            body.append(pieces[pick]);
        }
        const Value v = Json::parseUtf8("\"" + body + "\"");
        if (!(v == Value(QString::fromUtf8(body)))) {
            // The failing bytes are shown in hex, since stray bytes would be lost when turned into
            // text.
            QFAIL(qPrintable(u"string %1 should decode as QString::fromUtf8 does"_s.arg(
                QString::fromLatin1(body.toHex(' ')))));
        }
    }
}

void JsonTest::writesNumbers_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("integral double") << Value(2.0) << u"2"_s;
    QTest::newRow("fraction") << Value(2.5) << u"2.5"_s;
    QTest::newRow("negative fraction") << Value(-2.5) << u"-2.5"_s;
    // The sign of zero is dropped on writing, since an integral value is written as an integer.
    QTest::newRow("negative zero") << Value(-0.0) << u"0"_s;
    QTest::newRow("shortest form") << Value(0.1) << u"0.1"_s;
    QTest::newRow("shortest of a sum") << Value(0.1 + 0.2) << u"0.30000000000000004"_s;
    QTest::newRow("thousandth is plain") << Value(0.001) << u"0.001"_s;
    // Fractions below 0.001 change to exponent form, with at least one digit after the point:
    // 0.00015 gives 1.5E-4 and 1e-10 gives 1.0E-10.
    QTest::newRow("below a thousandth") << Value(0.00015) << u"1.5E-4"_s;
    QTest::newRow("one digit mantissa") << Value(1e-10) << u"1.0E-10"_s;
    QTest::newRow("negative small") << Value(-0.000999) << u"-9.99E-4"_s;
    QTest::newRow("just under ten million") << Value(9999999.5) << u"9999999.5"_s;
    // From ten million on a value with a fraction takes the exponent form, while an integral one,
    // as in the next two rows, keeps plain digits as long as it fits 64 bits.
    QTest::newRow("ten million and a half") << Value(12345678.5) << u"1.23456785E7"_s;
    QTest::newRow("ten million integral") << Value(1e7) << u"10000000"_s;
    QTest::newRow("large integral") << Value(1e15) << u"1000000000000000"_s;
    QTest::newRow("beyond 64 bits keeps its value") << Value(1e300) << u"1.0E300"_s;
    QTest::newRow("beyond 64 bits negative") << Value(-1e300) << u"-1.0E300"_s;
    // 2^63 is one more than the largest qint64, so it cannot take the integer route and is written
    // in exponent form. The negative counterpart below is exactly the smallest qint64 and still
    // fits.
    QTest::newRow("2^63 is past the range") << Value(0x1p63) << u"9.223372036854776E18"_s;
    QTest::newRow("-2^63 is in the range") << Value(-0x1p63) << u"-9223372036854775808"_s;
    // Doubles just under 2^63 are 1024 apart, so this is 9223372036854775808 - 1024, written with
    // all its digits.
    QTest::newRow("largest below 2^63") << Value(0x1.fffffffffffffp62) << u"9223372036854774784"_s;
    QTest::newRow("smallest subnormal")
        << Value(std::numeric_limits<double>::denorm_min()) << u"5.0E-324"_s;
    // JSON has no notation for NaN or the infinities, so they become null and do not read back as
    // numbers.
    QTest::newRow("not a number") << Value(notANumber) << u"null"_s;
    QTest::newRow("infinity") << Value(infinity) << u"null"_s;
    QTest::newRow("minus infinity") << Value(-infinity) << u"null"_s;
    QTest::newRow("int32") << Value(-5) << u"-5"_s;
    QTest::newRow("int32 min") << Value(std::numeric_limits<int>::min()) << u"-2147483648"_s;
    // A double cannot hold this value, so the digits come out right only if it stays an integer
    // all the way to the writer.
    QTest::newRow("int64 max") << Value(std::numeric_limits<qint64>::max())
                               << u"9223372036854775807"_s;
}

void JsonTest::writesNumbers()
{
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(Json::write(value), text);
    QCOMPARE(Json::writeUtf8(value), text.toUtf8());
    // Rows written as null have no number to read back and are left out, as are magnitudes of 9e18
    // and more.
    if (text != u"null"_s && std::abs(value.number().value_or(0)) < 9e18) {
        QVERIFY2(Json::parse(text).number() == value.number() || *value.number() == 0,
                 "the written number should read back to the same value");
    }
}

void JsonTest::writesIntegersLikeToChars()
{
    // Every digit count, the edges where the groups of eight change, both signs, as integers
    // and as integral doubles.
    QRandomGenerator random(5);
    std::vector<qint64> values = {0, std::numeric_limits<qint64>::min(),
                                  std::numeric_limits<qint64>::max()};
    qint64 power = 1;
    for (int exponent = 0; exponent <= 18; ++exponent) {
        for (const qint64 v : {power - 1, power, power + 1})
            values.insert(values.end(), {v, -v});
        // 10^18 is the last power of ten that fits a qint64; one more step would overflow, so the
        // multiplication is left out in the final pass.
        if (exponent < 18)
            power *= 10;
    }
    // The shift gives numbers of every bit width. With a shift of 0 the top bit may be set, which
    // makes the value negative.
    for (int i = 0; i < 20000; ++i)
        values.push_back(qint64(random.generate64() >> random.bounded(64)));
    char buffer[32];
    for (const qint64 v : values) {
        const QString expected =
            QString::fromLatin1(buffer, std::to_chars(buffer, buffer + 32, v).ptr - buffer);
        if (Json::write(Value(v)) != expected || Json::writeUtf8(Value(v)) != expected.toLatin1())
            QFAIL(qPrintable(u"%1 should be written as its digits"_s.arg(expected)));
        const double d = double(v);
        // Values close to the largest qint64 round up to 2^63 as doubles, and converting that back
        // to qint64 is undefined, so they are left out. The lower end needs no check, since -2^63
        // is exact.
        if (d < 0x1p63) {
            // The expected digits come from the rounded double, not from v: 9007199254740993
            // becomes 9007199254740992.
            const QString fromDouble = QString::number(qint64(d));
            if (Json::write(Value(d)) != fromDouble)
                QFAIL(qPrintable(u"the double %1 should be written as %2, not %3"_s.arg(
                    QString::number(d, 'g', 17), fromDouble, Json::write(Value(d)))));
        }
    }
}

void JsonTest::writesStrings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("tab, quote, code 1") << u"\t\"\u0001"_s << u"\"\\t\\\"\\u0001\""_s;
    QTest::newRow("line breaks and backslash") << u"a\nb\rc\\"_s << u"\"a\\nb\\rc\\\\\""_s;
    // Short escapes are used for tab, line feed and carriage return, but these two are written as
    // codes although the reader also knows \b and \f. The hex digits are in lower case.
    QTest::newRow("backspace and form feed as codes") << u"\b\f"_s << u"\"\\u0008\\u000c\""_s;
    QTest::newRow("last control") << u"\u001f"_s << u"\"\\u001f\""_s;
    QTest::newRow("slash and DEL kept") << u"/\u007f"_s << u"\"/\u007f\""_s;
    QTest::newRow("arabic kept") << u"مرحبا"_s << u"\"مرحبا\""_s;
    QTest::newRow("emoji kept") << QString::fromUcs4(U"\U0001F600", 1)
                                << u"\""_s + QString::fromUcs4(U"\U0001F600", 1) + u"\""_s;
    // A null QString is still a string and is written as two quotes, not as null.
    QTest::newRow("empty") << QString() << u"\"\""_s;
    // A surrogate without its partner is no character; UTF-8 cannot carry it, so it is written
    // as an escape that reads back as the same unit.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u"a"_s << u"\"\\ud83da\""_s;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) << u"\"\\ude00\""_s;
    // Both halves are present, but a pair needs the high one first, so each is escaped on its own.
    QTest::newRow("halves in the wrong order")
        << QString(QChar(0xDE00)) + QChar(0xD83D) << u"\"\\ude00\\ud83d\""_s;
    QTest::newRow("arabic run with ascii and a pair")
        << u"مرحبا بكم في اللعبة 😀 and more text"_s << u"\"مرحبا بكم في اللعبة 😀 and more text\""_s;
    QTest::newRow("arabic run with a control")
        << u"مرحبا\nبكم في اللعبة"_s << u"\"مرحبا\\nبكم في اللعبة\""_s;
    // The 26 letters outlast one block of 16, so the quote is met after a block has already been
    // copied whole.
    QTest::newRow("long plain run then quote")
        << u"abcdefghijklmnopqrstuvwxyz\""_s << u"\"abcdefghijklmnopqrstuvwxyz\\\"\""_s;
    QTest::newRow("long mixed") << u"abcdefgh\u00e9ijklmnop\tqrst"_s
                                << u"\"abcdefgh\u00e9ijklmnop\\tqrst\""_s;
}

void JsonTest::writesStrings()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(Json::write(value), text);
    // None of the expected texts holds a lone surrogate, as those are written as escapes, so
    // toUtf8 turns them into bytes without loss.
    QCOMPARE(Json::writeUtf8(value), text.toUtf8());
}

void JsonTest::writesStructures_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << Value() << u"null"_s;
    QTest::newRow("booleans") << Value(List{true, false}) << u"[true,false]"_s;
    QTest::newRow("empty list") << Value(List()) << u"[]"_s;
    QTest::newRow("empty object") << Value(J()) << u"{}"_s;
    QTest::newRow("nested") << Value(J{{u"a"_s, List{1, J{{u"b"_s, nullptr}}}}, {u"c"_s, u"d"_s}})
                            << u"{\"a\":[1,{\"b\":null}],\"c\":\"d\"}"_s;
    QTest::newRow("escaped key") << Value(J{{u"a\"b"_s, 1}}) << u"{\"a\\\"b\":1}"_s;
}

void JsonTest::writesStructures()
{
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(Json::write(value), text);
    QCOMPARE(Json::writeUtf8(value), text.toUtf8());
}

void JsonTest::keepsKeyOrder()
{
    J message;
    message.put(u"t"_s, u"chat"_s).put(u"id"_s, 5).put(u"msg"_s, u"مرحبا"_s);
    QCOMPARE(Json::write(message), u"{\"t\":\"chat\",\"id\":5,\"msg\":\"مرحبا\"}"_s);

    // Putting an existing key changes its value where it stands: t remains first instead of moving
    // to the end.
    message.put(u"t"_s, u"pm"_s);
    QCOMPARE(Json::write(message), u"{\"t\":\"pm\",\"id\":5,\"msg\":\"مرحبا\"}"_s);

    // The keys are neither in ascending nor in descending order, so storage that sorted them would
    // change the text.
    const QString text = u"{\"z\":1,\"a\":2,\"m\":3}"_s;
    QCOMPARE(Json::write(Json::parse(text)), text);
}

void JsonTest::repeatedKeyKeepsFirstPosition_data()
{
    QTest::addColumn<int>("keys");
    QTest::newRow("small object") << 3;
    // Three times the limit makes sure the lookup no longer goes through a plain linear search by
    // the time k0 comes a second time.
    QTest::newRow("object past the linear limit") << J::linearLimit * 3;
}

void JsonTest::repeatedKeyKeepsFirstPosition()
{
    QFETCH(int, keys);
    // {"k0":0,"k1":1,...,"k0":-1}: k0 stays first and holds -1.
    QString text = u"{"_s;
    for (int i = 0; i < keys; ++i)
        text += u"\"k%1\":%1,"_s.arg(i);
    text += u"\"k0\":-1}"_s;
    const J j = asJ(parseBoth(text));
    // The repeated k0 must not add an entry, so the size is the number of different keys.
    QCOMPARE(j.size(), keys);
    QCOMPARE(j.entries().front().first, u"k0"_s);
    QCOMPARE(j.integer(u"k0"_s), -1);
    QCOMPARE(j.integer(u"k%1"_s.arg(keys - 1)), keys - 1);
}

void JsonTest::largeObjectsStayIndexed()
{
    // Every key written twice: a reader that searched linearly would take minutes here.
    const int keys = 50000;
    QByteArray text = "{";
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass raises each value by one: key7 is first 7 and then 8, so the checks
        // below can tell that the later value won.
        for (int i = 0; i < keys; ++i)
            text += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i + pass) + ",";
    }
    // Every member before it ends in a comma, so one more is needed to close the object properly;
    // it accounts for the extra entry in the size.
    text += "\"end\":0}";
    const J j = asJ(Json::parseUtf8(text));
    QCOMPARE(j.size(), keys + 1);
    for (int i = 0; i < keys; i += 997) {
        // The index of an entry equals the number in its key only if the second pass left the
        // order of the first alone.
        QCOMPARE(j.entries()[size_t(i)].first, u"key%1"_s.arg(i));
        QCOMPARE(j.integer(u"key%1"_s.arg(i)), i + 1);
    }

    // A copy is independent, and put keeps working on both.
    J copy = j;
    copy.put(u"key7"_s, -7).put(u"new"_s, 1);
    QCOMPARE(copy.integer(u"key7"_s), -7);
    QCOMPARE(j.integer(u"key7"_s), 8);
    QVERIFY2(!j.has(u"new"_s), "a put on a copy should not show in the original");
    QCOMPARE(copy.entries().back().first, u"new"_s);

    // Built by put, past the linear limit.
    J built;
    // Each key is put twice, 500 rounds apart: f3 gets 3 and later 503, and keeps its place as the
    // fourth entry.
    for (int i = 0; i < 1000; ++i)
        built.put(u"f%1"_s.arg(i % 500), i);
    QCOMPARE(built.size(), 500);
    QCOMPARE(built.integer(u"f3"_s), 503);
    QCOMPARE(built.entries()[3].first, u"f3"_s);
}

void JsonTest::convertsNumbers_data()
{
    QTest::addColumn<Value>("field");
    QTest::addColumn<int>("asInteger");
    QTest::addColumn<qint64>("asLong");

    // Has to match the default that convertsNumbers passes to integer and lng.
    const int fallback = 42;
    const int imax = std::numeric_limits<int>::max();
    const int imin = std::numeric_limits<int>::min();
    const qint64 lmax = std::numeric_limits<qint64>::max();
    const qint64 lmin = std::numeric_limits<qint64>::min();
    QTest::newRow("seven read as 7.0") << Json::parse(u"7"_s) << 7 << qint64(7);
    QTest::newRow("string seven") << Value(u"7"_s) << fallback << qint64(fallback);
    QTest::newRow("missing") << Value() << fallback << qint64(fallback);
    QTest::newRow("boolean") << Value(true) << fallback << qint64(fallback);
    // The fraction is cut off, not rounded: 3.9 gives 3, and -2.5 gives -2 where rounding down
    // would give -3.
    QTest::newRow("3.9 toward zero") << Value(3.9) << 3 << qint64(3);
    QTest::newRow("-2.5 toward zero") << Value(-2.5) << -2 << qint64(-2);
    QTest::newRow("huge saturates") << Value(1e20) << imax << lmax;
    QTest::newRow("huge negative saturates") << Value(-1e20) << imin << lmin;
    // 2147483648 is one more than the largest int, so the int reading stops at the limit while the
    // 64-bit one is exact.
    QTest::newRow("just past int range") << Value(2147483648.0) << imax << qint64(2147483648);
    // NaN is a number to the accessors, so it gives 0 and not the default, which is kept for
    // fields that are missing or of another type.
    QTest::newRow("NaN gives 0") << Value(notANumber) << 0 << qint64(0);
    QTest::newRow("infinity saturates") << Value(infinity) << imax << lmax;
    QTest::newRow("int32") << Value(-9) << -9 << qint64(-9);
    QTest::newRow("int64 beyond int range") << Value(qint64(1) << 40) << imax << (qint64(1) << 40);
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the 64-bit reading must
    // not go through one.
    QTest::newRow("int64 exact beyond 2^53")
        << Value(qint64(9007199254740993)) << imax << qint64(9007199254740993);
}

void JsonTest::convertsNumbers()
{
    QFETCH(Value, field);
    QFETCH(int, asInteger);
    QFETCH(qint64, asLong);
    J j;
    // The null row stands for an absent field, so nothing is put and the default has to come from
    // the failed lookup.
    if (!field.isNull())
        j.put(u"n"_s, field);
    QCOMPARE(j.integer(u"n"_s, 42), asInteger);
    QCOMPARE(j.lng(u"n"_s, 42), asLong);
    // asInt takes no default: whatever is not numeric gives 0, while numeric values are cut and
    // limited as in integer.
    QCOMPARE(asInt(field), field.isNumeric() ? asInteger : 0);
}

void JsonTest::accessorsGiveDefaults()
{
    const J j = object(u"{\"n\":5,\"s\":\"نص\",\"b\":true,\"one\":1,\"z\":null,"
                       "\"l\":[1],\"o\":{\"x\":1}}"_s);

    QCOMPARE(j.integer(u"n"_s), 5);
    QCOMPARE(j.integer(u"missing"_s), 0);
    QCOMPARE(j.str(u"n"_s), QString());
    QCOMPARE(j.str(u"s"_s), u"نص"_s);
    QCOMPARE(j.str(u"missing"_s), QString());
    QVERIFY2(j.boolean(u"b"_s), "the boolean true should read as true");
    // Fields are not converted between types: the number 1 is not true, a number gives an empty
    // str, and further down the string 3 gives 0 as an integer.
    QVERIFY2(!j.boolean(u"one"_s), "a number should not read as true");
    QVERIFY2(!j.boolean(u"s"_s), "a string should not read as true");
    QVERIFY2(!j.boolean(u"missing"_s), "a missing field should read as false");
    QCOMPARE(j.list(u"l"_s).size(), size_t(1));
    QVERIFY2(j.list(u"o"_s).empty(), "an object should give an empty list");
    QVERIFY2(j.obj(u"o"_s).has_value(), "an object field should give an object");
    QVERIFY2(!j.obj(u"missing"_s).has_value(), "a missing field should give no object");
    QVERIFY2(!j.obj(u"l"_s).has_value(), "a list should give no object");
    QVERIFY2(j.has(u"n"_s), "a present field should count");
    QVERIFY2(!j.has(u"z"_s), "a null field should not count as present");
    // find tells a null field from a missing one, which has does not. The pointer is tested before
    // it is used.
    QVERIFY2(j.find(u"z"_s) && j.find(u"z"_s)->isNull(), "find should give the null itself");
    QVERIFY2(!j.has(u"missing"_s), "a missing field should not count");

    const Value missing;
    QVERIFY2(asJ(missing).isEmpty(), "asJ of a missing value should give an empty object");
    QCOMPARE(asJ(*j.find(u"o"_s)).integer(u"x"_s), 1);
    QCOMPARE(asStr(Value(5)), QString());
    QCOMPARE(asStr(Value(u"x"_s)), u"x"_s);
    QVERIFY2(asList(Value(u"x"_s)).empty(), "a string should give an empty list");
    QCOMPARE(asInt(Value(u"3"_s)), 0);
}

void JsonTest::roundTrips_data()
{
    QTest::addColumn<Value>("value");
    const QString emoji = QString::fromUcs4(U"\U0001F3B2", 1);
    QTest::newRow("message") << Value(
        J{{u"t"_s, u"state"_s},
          {u"room"_s, J{{u"name"_s, u"غرفة \"الأصدقاء\"\n"_s + emoji},
                        {u"seats"_s, List{1.0, 2.5, -0.125, 1e-5, 123456789.25, nullptr}},
                        {u"open"_s, true}}},
          {u"ctl"_s, u"\u0001\u001f\\/"_s},
          {u"empty"_s, J()}});
    QTest::newRow("bare string") << Value(u"\t"_s);
    // Two different lone surrogates and a question mark must remain three keys. Replacing the
    // surrogates with one common substitute anywhere on the way would merge entries and lose
    // values.
    QTest::newRow("keys differing in a lone surrogate")
        << Value(J{{QString(QChar(0xDC00)), 1.0}, {QString(QChar(0xDE00)), 2.0}, {u"?"_s, 3.0}});
    QTest::newRow("deep list") << Value(List{Value(List{Value(List{Value(List{})})})});
}

void JsonTest::roundTrips()
{
    QFETCH(Value, value);
    const QString text = Json::write(value);
    QVERIFY2(Json::parse(text) == value, qPrintable(u"%1 should read back as written"_s.arg(text)));
    QVERIFY2(Json::parseUtf8(Json::writeUtf8(value)) == value,
             "the UTF-8 text should read back as written");
    // Comparing the texts as well covers what a comparison of values need not show, such as the
    // form in which a number is written.
    QCOMPARE(Json::write(Json::parse(text)), text);
}

// Runs the slots without creating an application object. The generated code included below needs
// the complete class, since it is declared in a source file and not in a header, so the include
// stays at the end.
QTEST_APPLESS_MAIN(JsonTest)
#include "tst_json.moc"
