/*
 * Builds the JSON messages that the benchmarks measure: room records, chat, game states, people
 * lists and bare numbers, in several sizes and writing styles. A seeded generator supplies the
 * values and a small hand-written emitter turns them into text, so the style of the text is chosen
 * here and not by the client's own JSON writer. Data flows one way: makeShapes names a shape and
 * its styles, texts gives each text its own seeded sequence, a shape function draws values while
 * it emits them, and the finished strings are kept in one list. The order of the draws is part of
 * the result, since an added or moved draw changes the values that follow it in the same text.
 */
#include "Fixtures.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace velmora::bench {
namespace {

// A fixed pseudo-random sequence per text, so that every run measures the same texts.
class Sequence
{
public:
    // The multiplier is odd, so different seeds give different starting states, and it spreads
    // neighbouring seeds such as 1000 and 1001 far apart.
    explicit Sequence(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // A linear congruential step, wrapping modulo 2^64, followed by a mix of the bits. The mix is
    // needed because the low bits of such a state repeat after short cycles (the lowest merely
    // alternates), and below() and coin() draw on the low bits.
    uint64_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t x = state_;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 32);
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero; it is so small beside
    // 2^64 that the remainder's bias does not matter here.
    int below(int n) { return int(next() % uint64_t(n)); }
    bool coin() { return (next() & 1) != 0; }
    // Uniform in [low, high), with all 53 bits of the fraction random.
    double real(double low, double high)
    {
        return low + (high - low) * (double(next() >> 11) * 0x1p-53);
    }
    // Around n, give or take a sixth, so that the texts of a shape differ in length.
    int around(int n) { return n - n / 6 + below(n / 3 + 1); }

private:
    uint64_t state_;
};

// How Emitter::real() writes a double. Integers look the same in both styles.
enum class Numbers {
    Shortest,  // the shortest text that reads back (JavaScript, Python)
    Seventeen, // always 17 significant digits (printf's %.17g, some C and Java servers)
};

// The defaults give compact text with raw UTF-8, a plain "/" and the shortest numbers, which is
// what the shapes that pass {} get.
struct Style
{
    bool pretty = false;         // newlines and two-space indentation
    bool escapeNonAscii = false; // every character past ASCII as \u escapes
    bool upperHex = false;       // \u00E9 rather than \u00e9
    bool escapeSlash = false;    // "/" as "\/"
    Numbers numbers = Numbers::Shortest;
};

// Writes JSON text by hand: separators, indentation and escapes in the chosen style.
class Emitter
{
public:
    // Every value and key goes through separate() first, which places commas and line breaks, so
    // callers only state the structure. Nothing checks that structure: a key must be followed by
    // exactly one value, and each begin needs its matching end.
    explicit Emitter(Style style) : style_(style) {}

    Emitter& beginObject() { return open('{'); }
    Emitter& endObject() { return close('}'); }
    Emitter& beginList() { return open('['); }
    Emitter& endList() { return close(']'); }

    // Leaves afterKey_ set, so that the next value follows the colon directly. That value may be
    // written by another function, as when roomRecord writes the key "room" and room() then opens
    // the object.
    Emitter& key(std::string_view k)
    {
        separate();
        quoted(k);
        out_ += style_.pretty ? ": " : ":";
        afterKey_ = true;
        return *this;
    }

    // The bytes are copied before this returns, so a temporary string such as the result of
    // sentence() can be passed. The text must be well-formed UTF-8.
    Emitter& str(std::string_view utf8)
    {
        separate();
        quoted(utf8);
        return *this;
    }

    // d must be finite, since JSON has no text for infinity or NaN. The longest result of either
    // style is 24 characters, well inside the buffer.
    Emitter& real(double d)
    {
        separate();
        char text[40];
        // 0.1 comes out as 0.10000000000000001 here and as 0.1 in the branch below.
        if (style_.numbers == Numbers::Seventeen) {
            const int n = std::snprintf(text, sizeof text, "%.17g", d);
            out_.append(text, size_t(n));
        } else {
            // A double without a fraction gets no decimal point: 1500.0 is written as 1500, which
            // looks like an integer to a parser.
            out_.append(text, std::to_chars(text, text + sizeof text, d).ptr);
        }
        return *this;
    }

    Emitter& integer(int64_t i)
    {
        separate();
        // The longest 64-bit integer takes 20 characters with its sign.
        char text[24];
        out_.append(text, std::to_chars(text, text + sizeof text, i).ptr);
        return *this;
    }

    Emitter& boolean(bool b)
    {
        separate();
        out_ += b ? "true" : "false";
        return *this;
    }

    Emitter& null()
    {
        separate();
        out_ += "null";
        return *this;
    }

    // Called last, once every container is closed. It moves the text out, so the emitter is not to
    // be used afterwards.
    std::string take()
    {
        if (style_.pretty)
            out_ += '\n';
        // A member is not moved on return by itself; without the std::move the whole text would be
        // copied.
        return std::move(out_);
    }

private:
    Style style_;
    std::string out_;
    // Its size is also the nesting depth, from which the indentation is taken.
    std::vector<bool> empty_; // per open container: nothing written in it yet
    // Set between a key and its value; separate() clears it.
    bool afterKey_ = false;

    void newline(size_t depth)
    {
        out_ += '\n';
        out_.append(depth * 2, ' ');
    }

    // Runs before every key, value and opening bracket. For {"a":1,"b":2}: key a finds the object
    // empty and writes no comma, the 1 only clears afterKey_, key b finds the object filled and
    // writes the comma, and the 2 again only clears the flag.
    void separate()
    {
        // The key has already placed the comma and the line break for this pair, so its value must
        // add neither.
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        // The outermost value has no container around it and needs no separator.
        if (empty_.empty())
            return;
        if (!empty_.back())
            out_ += ',';
        empty_.back() = false;
        if (style_.pretty)
            newline(empty_.size());
    }

    // The order matters: separate() must act on the enclosing container before the new one is
    // pushed, or the comma would be judged by the new, still empty container and be lost.
    Emitter& open(char bracket)
    {
        separate();
        out_ += bracket;
        empty_.push_back(true);
        return *this;
    }

    // There must be an open container, as its flag is read and removed here.
    Emitter& close(char bracket)
    {
        const bool wasEmpty = empty_.back();
        empty_.pop_back();
        // An empty container stays on one line as [] or {} even in the indented style. The flag
        // was popped first, so the bracket lines up with the line that opened the container.
        if (style_.pretty && !wasEmpty)
            newline(empty_.size());
        out_ += bracket;
        return *this;
    }

    // Writes one UTF-16 unit as four hexadecimal digits, highest first. Only the low 16 bits are
    // used, so a code point above 0xFFFF has to be split by the caller.
    void unicodeEscape(uint32_t unit)
    {
        const char* digits = style_.upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
        out_ += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out_ += digits[(unit >> shift) & 0xF];
    }

    void quoted(std::string_view utf8)
    {
        out_ += '"';
        for (size_t i = 0; i < utf8.size();) {
            const auto b = uint8_t(utf8[i]);
            if (b < 0x80) {
                switch (b) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '/':
                    out_ += style_.escapeSlash ? "\\/" : "/";
                    break;
                default:
                    if (b < 0x20)
                        unicodeEscape(b);
                    else
                        out_ += char(b);
                }
                ++i;
                continue;
            }
            // The lead byte alone tells the length of the sequence; the bytes after it are taken
            // on trust, which is why the input must be well-formed.
            const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (!style_.escapeNonAscii) {
                out_.append(utf8.substr(i, size_t(length)));
                i += size_t(length);
                continue;
            }
            // The mask keeps the payload bits of the lead byte: five for a two-byte sequence, four
            // for three, three for four. The letter غ is D8 BA: D8 & 1F is 18, shifted by six it
            // is 600, and with the 3A of the second byte it becomes 063A.
            uint32_t code = b & (0x7F >> length);
            for (int k = 1; k < length; ++k)
                code = code << 6 | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
            i += size_t(length);
            if (code >= 0x10000) {
                unicodeEscape(0xD800 | ((code - 0x10000) >> 10));
                unicodeEscape(0xDC00 | ((code - 0x10000) & 0x3FF));
            } else {
                unicodeEscape(code);
            }
        }
        out_ += '"';
    }
};

// ----- The words of the messages

constexpr std::array<std::string_view, 24> arabicWords = {
    "غرفة",    "الأصدقاء", "لعبة",  "سريعة", "الجولة", "الثانية", "فاز",   "اللاعب",
    "بالورقة", "الأخيرة",  "مرحبا", "بكم",   "دور",    "النقاط",  "حمراء", "انضم",
    "إلى",     "الطاولة",  "مبروك", "الفوز", "نلعب",   "مرة",     "أخرى؟", "سأعود"};

// Now and then a name or a chat line carries an emoji: a surrogate pair once escaped.
constexpr std::array<std::string_view, 3> emoji = {"🎲", "🏆", "😀"};

// Joins random words with single spaces; a word may repeat. One sentence in eight ends with an
// emoji attached to its last word.
std::string sentence(Sequence& seq, int words)
{
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i != 0)
            s += ' ';
        s += arabicWords[size_t(seq.below(int(arabicWords.size())))];
    }
    if (seq.below(8) == 0)
        s += emoji[size_t(seq.below(int(emoji.size())))];
    return s;
}

// A chat line as people type it: quotes and a line break now and then.
std::string chatLine(Sequence& seq)
{
    // The quotes and the line break are put in raw; Emitter::quoted() turns them into \" and \n,
    // so these lines exercise the short escapes in every style.
    std::string s = sentence(seq, 4 + seq.below(10));
    if (seq.below(4) == 0) {
        s += " \"";
        s += sentence(seq, 2);
        s += '"';
    }
    if (seq.below(5) == 0) {
        s += '\n';
        s += sentence(seq, 3);
    }
    return s;
}

// Names are not unique: two players of one room can draw the same number.
std::string playerName(Sequence& seq)
{
    return "player_" + std::to_string(seq.below(100000));
}

// A time within a span of 900,000 seconds, a little over ten days. The span has to fit the int
// that below() takes; the sum is far below 2^53, so a double would hold it exactly.
int64_t timeMillis(Sequence& seq)
{
    return 1718100000000 + seq.below(900000000);
}

constexpr std::array<std::string_view, 6> gameIds = {"uno",      "spades",   "carrace",
                                                     "pingpong", "darkmaze", "ludo"};

void player(Emitter& e, Sequence& seq, int seat)
{
    e.beginObject();
    e.key("name").str(playerName(seq));
    e.key("disp").str(sentence(seq, 2));
    e.key("seat").integer(seat);
    e.key("ready").boolean(seq.coin());
    e.key("coins").integer(seq.below(100000));
    e.key("level").integer(seq.below(60));
    e.key("voiceMe").boolean(seq.coin());
    // From 1000 to 1999.99 in hundredths, so unlike the coordinates of the game states it is a
    // short decimal in the shortest style.
    e.key("rating").real(1000 + seq.below(100000) / 100.0);
    e.endObject();
}

// Writes one room object as the next value, so the caller must have just written a key or have a
// list open. With full set, the watchers and a topic of 16 words are added.
void room(Emitter& e, Sequence& seq, bool full)
{
    // Two to four, drawn once because the number written as "seats" must match the length of the
    // player list.
    const int seats = 2 + seq.below(3);
    e.beginObject();
    e.key("id").integer(seq.below(1000000));
    e.key("name").str(sentence(seq, 3));
    e.key("game").str(gameIds[size_t(seq.below(int(gameIds.size())))]);
    e.key("owner").str(playerName(seq));
    e.key("private").boolean(seq.coin());
    e.key("voice").boolean(seq.coin());
    e.key("seats").integer(seats);
    e.key("maxSeats").integer(6);
    e.key("bet").integer(50 * seq.below(20));
    e.key("started").boolean(seq.coin());
    e.key("created").integer(timeMillis(seq));
    e.key("link").str("https://play.velmora.example/r/" + std::to_string(seq.below(1000000)));
    e.key("players").beginList();
    for (int i = 0; i < seats; ++i)
        player(e, seq, i);
    e.endList();
    e.key("opts").beginObject();
    e.key("rounds").integer(3);
    e.key("timer").integer(30);
    e.key("target").integer(500);
    e.endObject();
    if (full) {
        e.key("watchers").beginList();
        for (int i = 0; i < 3; ++i)
            e.str(sentence(seq, 2));
        e.endList();
        e.key("topic").str(sentence(seq, 16));
    }
    e.endObject();
}

// ----- The shapes

// About 1 KB: one room record as the room screen receives it.
std::string roomRecord(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject().key("t").str("room").key("room");
    room(e, seq, true);
    e.endObject();
    return e.take();
}

// A real-time game's state: every moving thing at full double precision, stamped in
// milliseconds. About 10 KB.
std::string raceState(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("state");
    e.key("game").str("carrace");
    e.key("seq").integer(seq.below(1 << 30));
    e.key("sentAt").integer(timeMillis(seq));
    e.key("view").beginObject();
    e.key("over").boolean(false);
    e.key("out").boolean(false);
    e.key("milestone").integer(seq.below(40));
    // The cue object is still open after this chain; the next statement closes it.
    e.key("cue").beginObject().key("id").integer(seq.below(5000)).key("action").str("left");
    e.endObject();
    e.key("scores").beginList();
    for (int i = 0; i < 8; ++i)
        e.integer(seq.below(3000));
    e.endList();
    e.key("players").beginList();
    for (int p = 0; p < 8; ++p) {
        e.beginObject();
        e.key("seat").integer(p);
        e.key("x").real(seq.real(-500, 500));
        e.key("y").real(seq.real(-500, 500));
        e.key("z").real(seq.real(0, 3));
        e.key("vx").real(seq.real(-40, 40));
        e.key("vy").real(seq.real(-40, 40));
        e.key("heading").real(seq.real(-3.14159, 3.14159));
        e.key("speed").real(seq.real(0, 90));
        e.key("lane").integer(seq.below(4));
        e.key("dist").real(seq.real(0, 20000));
        e.key("hp").real(seq.real(0, 1));
        e.key("t").integer(timeMillis(seq));
        e.endObject();
    }
    e.endList();
    e.key("obstacles").beginList();
    // Between 50 and 70 entries: around(60) is 60 - 10 plus 0 to 20. The count is drawn once and
    // counted down; in the condition of an upward loop it would be drawn anew on every pass.
    for (int i = seq.around(60); i > 0; --i) {
        e.beginObject();
        e.key("id").integer(seq.below(100000));
        e.key("lane").integer(seq.below(4));
        e.key("at").real(seq.real(0, 20000));
        e.key("kind").str(seq.coin() ? "high" : "ground");
        e.key("t").integer(timeMillis(seq));
        e.endObject();
    }
    e.endList();
    e.key("track").beginList();
    for (int i = seq.around(130); i > 0; --i)
        e.real(seq.real(-1, 1));
    e.endList();
    e.endObject();
    e.endObject();
    return e.take();
}

// A ball game's frames as a replay sends them: almost nothing but numbers. About 50 KB.
std::string replayFrames(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("replay");
    e.key("game").str("pingpong");
    e.key("frames").beginList();
    int64_t at = timeMillis(seq);
    for (int f = seq.around(125); f > 0; --f) {
        // Each frame is 16 to 18 ms after the one before, so the times strictly rise.
        at += 16 + seq.below(3);
        e.beginObject();
        e.key("t").integer(at);
        e.key("ball").beginObject();
        for (const char* axis : {"x", "y", "z", "vx", "vy", "vz", "spin"})
            e.key(axis).real(seq.real(-12, 12));
        e.endObject();
        e.key("paddles").beginList();
        for (int p = 0; p < 2; ++p) {
            e.beginObject();
            e.key("x").real(seq.real(-2, 2));
            e.key("y").real(seq.real(-1, 1));
            e.key("angle").real(seq.real(-1.5, 1.5));
            e.endObject();
        }
        e.endList();
        e.key("score").beginList().integer(seq.below(11)).integer(seq.below(11)).endList();
        e.endObject();
    }
    e.endList();
    e.endObject();
    return e.take();
}

// Numbers alone, as a rhythm game's timing samples and a list of long ids: what the number
// paths cost with little else around them. About 10 KB each.
std::string doubleList(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("samples");
    e.key("at").integer(timeMillis(seq));
    e.key("v").beginList();
    for (int i = seq.around(480); i > 0; --i) {
        // Mostly fractions and positions; now and then a tiny or a huge one (exponent form).
        const int kind = seq.below(16);
        // Of sixteen draws, on average one is tiny, one huge, six lie within 1 of zero and eight
        // within 1000.
        if (kind == 0)
            e.real(seq.real(1e-9, 1e-4));
        else if (kind == 1)
            e.real(seq.real(-1e22, 1e22));
        else if (kind < 8)
            e.real(seq.real(-1, 1));
        else
            e.real(seq.real(-1000, 1000));
    }
    e.endList();
    e.endObject();
    return e.take();
}

std::string longList(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("ids");
    e.key("v").beginList();
    // For the ids, the shift by at least one keeps the value within int64_t. Shifted by 1 it can
    // reach 2^63 - 1, while a shift of 11 or more leaves it below 2^53; about one id in eight is
    // negative.
    for (int i = seq.around(600); i > 0; --i) {
        // Times in milliseconds, and 64-bit ids of which some pass 2^53.
        if (seq.coin())
            e.integer(timeMillis(seq));
        else
            e.integer(int64_t(seq.next() >> (1 + seq.below(14))) * (seq.below(8) == 0 ? -1 : 1));
    }
    e.endList();
    e.endObject();
    return e.take();
}

// Writes one message object as the next element of the list the caller has open.
void chatMessage(Emitter& e, Sequence& seq)
{
    e.beginObject();
    e.key("t").str("chat");
    e.key("room").integer(seq.below(1000000));
    e.key("from").beginObject();
    e.key("name").str(playerName(seq));
    e.key("disp").str(sentence(seq, 2));
    e.endObject();
    e.key("msg").str(chatLine(seq));
    e.key("time").integer(timeMillis(seq));
    e.endObject();
}

// Two chat messages of one room, about 1 KB.
std::string chatBurst(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject().key("t").str("chats").key("list").beginList();
    for (int i = 0; i < 2; ++i)
        chatMessage(e, seq);
    e.endList().endObject();
    return e.take();
}

// A room's chat history, about 10 KB.
std::string chatHistory(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("history");
    e.key("room").integer(seq.below(1000000));
    e.key("lines").beginList();
    for (int i = seq.around(21); i > 0; --i)
        chatMessage(e, seq);
    e.endList();
    e.endObject();
    return e.take();
}

// The room list of a busy lobby, about 50 KB (fewer rooms when Arabic is escaped, each
// letter six bytes instead of two).
std::string roomList(Sequence& seq, Style style, int rooms)
{
    // The argument sets the middle of the range, not the exact count: 71 gives 60 to 83 rooms, and
    // 53 gives 45 to 62.
    Emitter e(style);
    e.beginObject().key("t").str("rooms").key("list").beginList();
    for (int i = seq.around(rooms); i > 0; --i)
        room(e, seq, false);
    e.endList().endObject();
    return e.take();
}

// A board game's view: a tree of small objects and lists many levels deep. About 10 KB.
void viewNode(Emitter& e, Sequence& seq, int depth)
{
    // Recurses until depth reaches zero, where the leaves are, so depth must not be negative. With
    // two branches at each of seven levels there would be 127 inner nodes and 128 leaves.
    e.beginObject();
    if (depth == 0) {
        e.key("piece").integer(seq.below(16));
        e.key("owner").beginObject().key("seat").integer(seq.below(4)).endObject();
        e.key("safe").boolean(seq.coin());
        e.endObject();
        return;
    }
    static constexpr std::array<std::string_view, 4> kinds = {"ring", "track", "cell", "stack"};
    // Follows the level: from depth 7 down the kinds are stack, cell, track, ring, then stack
    // again.
    e.key("kind").str(kinds[size_t(depth % 4)]);
    e.key("n").integer(seq.below(100));
    e.key("moves").beginList();
    // None, one or two pairs, so the list is often empty.
    for (int i = seq.below(3); i > 0; --i)
        e.beginList().integer(seq.below(52)).integer(seq.below(6) + 1).endList();
    e.endList();
    e.key("in").beginList();
    // Two branches mostly, now and then one or three, so the texts differ in shape a little.
    const int roll = seq.below(10);
    // One draw in ten gives a single branch and one in ten gives three, so the average stays at
    // two and the size does not drift from its target.
    const int branches = roll == 0 ? 1 : roll == 9 ? 3 : 2;
    for (int i = 0; i < branches; ++i)
        viewNode(e, seq, depth - 1);
    e.endList();
    e.endObject();
}

std::string deepView(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject();
    e.key("t").str("state");
    e.key("game").str("ludo");
    e.key("turn").integer(seq.below(4));
    e.key("view").beginObject();
    e.key("board");
    // Every inner node adds an object and a list. With the message and the view outside it and the
    // owner object inside each leaf, the deepest nesting is always 18 levels.
    viewNode(e, seq, 7);
    e.key("dice").beginList().integer(seq.below(6) + 1).integer(seq.below(6) + 1).endList();
    e.endObject();
    e.endObject();
    return e.take();
}

// The people list, indented the way some servers send it. About 50 KB.
std::string peopleList(Sequence& seq, Style style)
{
    Emitter e(style);
    e.beginObject().key("t").str("people").key("list").beginList();
    for (int i = seq.around(162); i > 0; --i) {
        e.beginObject();
        e.key("name").str(playerName(seq));
        e.key("disp").str(sentence(seq, 2));
        e.key("online").boolean(seq.coin());
        e.key("level").integer(seq.below(60));
        e.key("status").str(sentence(seq, 4));
        e.key("since").integer(timeMillis(seq));
        // The key is always present, with null in about half of the entries, so both forms of the
        // value occur.
        if (seq.coin())
            e.key("club").str(sentence(seq, 2));
        else
            e.key("club").null();
        e.key("friend").boolean(seq.below(3) == 0);
        e.key("badges").beginList();
        for (int b = seq.below(3); b > 0; --b)
            e.str(seq.coin() ? "gold" : "silver");
        e.endList();
        e.endObject();
    }
    e.endList().endObject();
    return e.take();
}

// Builds the texts of one shape. make gets a fresh sequence and the text's index, from which it
// may choose a style.
template <class Make> std::vector<std::string> texts(uint64_t shape, Make make)
{
    std::vector<std::string> out;
    for (int i = 0; i < textsPerShape; ++i) {
        // The seed depends only on the shape number and the index, so a text does not change when
        // other shapes or further texts are added. Shape numbers must stay distinct, and the
        // indexes below 1000, or two texts would share a seed.
        Sequence seq(shape * 1000 + uint64_t(i));
        out.push_back(make(seq, i));
    }
    return out;
}

std::vector<Shape> makeShapes()
{
    // The number-heavy shapes alternate between the two number styles; the escaped ones
    // between lower- and upper-case hexadecimal, and half of them escape "/" as well.
    const auto numbers = [](int i) {
        Style s;
        s.numbers = i % 2 == 0 ? Numbers::Shortest : Numbers::Seventeen;
        return s;
    };
    // Four texts in a row cover every combination: 0 is lower-case with "/" escaped, 1 upper-case
    // with it, 2 lower-case without and 3 upper-case without.
    const auto escapes = [](int i) {
        Style s;
        s.escapeNonAscii = true;
        s.upperHex = i % 2 == 1;
        s.escapeSlash = i % 4 < 2;
        return s;
    };
    std::vector<Shape> all;
    // Collects one shape. The two goals are stored as given and are not used by the code here.
    const auto add = [&](std::string_view name, std::vector<std::string> t, double parseGoal,
                         double writeGoal) {
        all.push_back({name, std::move(t), parseGoal, writeGoal});
    };
    // The first argument of texts() is a seed number, not a position: the list is not in its order
    // (10 and 11 come after 3), and renumbering a shape would change its texts.
    add("room_1k", texts(1, [](Sequence& q, int) { return roomRecord(q, {}); }), 0, 0);
    add("numbers_10k", texts(2, [&](Sequence& q, int i) { return raceState(q, numbers(i)); }), 1.5,
        1.0);
    add("numbers_50k", texts(3, [&](Sequence& q, int i) { return replayFrames(q, numbers(i)); }),
        1.5, 1.0);
    add("doubles_10k", texts(10, [&](Sequence& q, int i) { return doubleList(q, numbers(i)); }),
        1.0, 1.0);
    add("longs_10k", texts(11, [](Sequence& q, int) { return longList(q, {}); }), 1.0, 1.0);
    add("escaped_1k", texts(4, [&](Sequence& q, int i) { return chatBurst(q, escapes(i)); }), 1.5,
        0);
    add("escaped_10k", texts(5, [&](Sequence& q, int i) { return chatHistory(q, escapes(i)); }),
        1.5, 0);
    // 53 rooms here against 71 in rooms_50k, since escaping makes each room longer and both are
    // meant to be of similar size.
    add("escaped_50k", texts(6, [&](Sequence& q, int i) { return roomList(q, escapes(i), 53); }),
        1.5, 0);
    add("deep_10k", texts(7, [](Sequence& q, int) { return deepView(q, {}); }), 0, 0);
    add("rooms_50k", texts(8, [](Sequence& q, int) { return roomList(q, {}, 71); }), 0, 0);
    add("people_50k",
        texts(9,
              [](Sequence& q, int) {
                  Style s;
                  s.pretty = true;
                  return peopleList(q, s);
              }),
        0, 0);
    return all;
}

} // namespace

// The first call builds all the texts, which takes time and memory; later calls return the same
// list. The reference stays valid until the program ends.
const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = makeShapes();
    return all;
}

} // namespace velmora::bench
