#include "common/Json.h"

#include "common/JsonNumber.h"

#include <QChar>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reader's hot paths are inlined into the object and list readers. Unoptimised builds
// leave them to the compiler: there every inlined body would widen the frame of each nesting
// level, and the deepest nesting must still fit a thread's stack.
#if defined(__OPTIMIZE__)
#define VELMORA_HOT Q_ALWAYS_INLINE
#else
#define VELMORA_HOT inline
#endif

namespace velmora {

// Private access for the accessors and the writer.
class JsonWriter
{
public:
    static double number(const Value& v) { return v.number_; }
    static std::int32_t int32(const Value& v) { return v.int32_; }
    static std::int64_t int64(const Value& v) { return v.int64_; }
};

namespace {

// ---------------------------------------------------------------------------------------------
// Key hashing. Seeded per process so that a crafted object cannot turn the index into a list.

uint64_t hashSeed()
{
    static const uint64_t seed = QRandomGenerator::system()->generate64();
    return seed;
}

uint32_t keyHash(const char16_t* s, size_t n)
{
    uint64_t h = hashSeed() ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull);
    while (n >= 4) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        s += 4;
        n -= 4;
    }
    if (n != 0) {
        uint64_t w = 0;
        std::memcpy(&w, s, n * 2);
        h = (h ^ w) * 0x94D049BB133111EBull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return uint32_t(h >> 32);
}

uint32_t keyHash(QStringView s)
{
    return keyHash(s.utf16(), size_t(s.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// J's key index

J::KeyIndex::KeyIndex(const KeyIndex& other)
{
    if (other.table_) {
        const size_t size = size_t(other.mask()) + 2;
        table_ = std::make_unique<uint64_t[]>(size);
        std::copy_n(other.table_.get(), size, table_.get());
    }
}

J::KeyIndex& J::KeyIndex::operator=(const KeyIndex& other)
{
    if (this != &other) {
        KeyIndex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

J::KeyIndex J::KeyIndex::build(const uint32_t* hashes, size_t count)
{
    KeyIndex index;
    size_t capacity = 64;
    while (capacity < count * 2 + 2)
        capacity *= 2;
    index.table_ = std::make_unique<uint64_t[]>(capacity + 1);
    index.table_[0] = uint64_t(capacity - 1) << 32 | count;
    for (size_t i = 0; i < count; ++i)
        index.place(uint64_t(hashes[i]) << 32 | (i + 1));
    return index;
}

void J::KeyIndex::place(uint64_t slot)
{
    const uint32_t m = mask();
    uint64_t* cells = table_.get() + 1;
    size_t i = size_t(slot >> 32) & m;
    while (cells[i] != 0)
        i = (i + 1) & m;
    cells[i] = slot;
}

void J::KeyIndex::grow()
{
    const size_t oldCapacity = size_t(mask()) + 1;
    std::unique_ptr<uint64_t[]> old = std::move(table_);
    table_ = std::make_unique<uint64_t[]>(oldCapacity * 2 + 1);
    table_[0] = uint64_t(oldCapacity * 2 - 1) << 32 | uint32_t(old[0]);
    for (size_t i = 1; i <= oldCapacity; ++i) {
        if (old[i] != 0)
            place(old[i]);
    }
}

void J::KeyIndex::insert(uint32_t hash, size_t position)
{
    if ((size_t(used()) + 1) * 2 > size_t(mask()) + 1)
        grow();
    place(uint64_t(hash) << 32 | (position + 1));
    ++table_[0];
}

qsizetype J::KeyIndex::lookup(const std::pair<QString, Value>* entries, QStringView key,
                              uint32_t hash) const
{
    const uint32_t m = mask();
    const uint64_t* cells = table_.get() + 1;
    size_t i = hash & m;
    while (const uint64_t slot = cells[i]) {
        if (uint32_t(slot >> 32) == hash) {
            const size_t position = uint32_t(slot) - 1;
            if (entries[position].first == key)
                return qsizetype(position);
        }
        i = (i + 1) & m;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// J

J::J(std::initializer_list<std::pair<QString, Value>> fields)
{
    entries_.reserve(fields.size());
    for (const auto& field : fields)
        put(field.first, field.second);
}

qsizetype J::position(QStringView key, uint32_t hash) const
{
    if (index_)
        return index_.lookup(entries_.data(), key, hash);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key)
            return qsizetype(i);
    }
    return -1;
}

J& J::put(const QString& key, Value v)
{
    const uint32_t hash = index_ ? keyHash(key) : 0;
    const qsizetype at = position(key, hash);
    if (at >= 0) {
        entries_[size_t(at)].second = std::move(v);
        return *this;
    }
    entries_.emplace_back(key, std::move(v));
    if (index_) {
        index_.insert(hash, entries_.size() - 1);
    } else if (entries_.size() > size_t(linearLimit)) {
        std::vector<uint32_t> hashes;
        hashes.reserve(entries_.size());
        for (const auto& entry : entries_)
            hashes.push_back(keyHash(entry.first));
        index_ = KeyIndex::build(hashes.data(), hashes.size());
    }
    return *this;
}

const Value* J::find(QStringView key) const
{
    const qsizetype at = position(key, index_ ? keyHash(key) : 0);
    return at >= 0 ? &entries_[size_t(at)].second : nullptr;
}

const Value* J::find(const QString& key) const
{
    return find(QStringView(key));
}

namespace {

// The number in a value of any numeric kind, converted toward zero with saturation.
std::optional<qint64> int64Of(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Number:
        return toInt64(JsonWriter::number(v));
    case Value::Kind::Int32:
        return JsonWriter::int32(v);
    case Value::Kind::Int64:
        return JsonWriter::int64(v);
    default:
        return std::nullopt;
    }
}

std::optional<int> int32Of(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Number:
        return toInt32(JsonWriter::number(v));
    case Value::Kind::Int32:
        return JsonWriter::int32(v);
    case Value::Kind::Int64:
        return int(std::clamp<qint64>(JsonWriter::int64(v), std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    default:
        return std::nullopt;
    }
}

} // namespace

int J::integer(const QString& key, int fallback) const
{
    const Value* v = find(key);
    if (!v)
        return fallback;
    return int32Of(*v).value_or(fallback);
}

qint64 J::lng(const QString& key, qint64 fallback) const
{
    const Value* v = find(key);
    if (!v)
        return fallback;
    return int64Of(*v).value_or(fallback);
}

bool J::boolean(const QString& key) const
{
    const Value* v = find(key);
    const bool* b = v ? v->booleanPtr() : nullptr;
    return b && *b;
}

QString J::str(const QString& key) const
{
    const Value* v = find(key);
    const QString* s = v ? v->string() : nullptr;
    return s ? *s : QString();
}

List J::list(const QString& key) const
{
    const Value* v = find(key);
    const List* l = v ? v->listPtr() : nullptr;
    return l ? *l : List();
}

std::optional<J> J::obj(const QString& key) const
{
    const Value* v = find(key);
    const J* o = v ? v->object() : nullptr;
    if (!o)
        return std::nullopt;
    return *o;
}

bool J::has(const QString& key) const
{
    const Value* v = find(key);
    return v && !v->isNull();
}

bool J::operator==(const J& other) const
{
    return entries_ == other.entries_;
}

// ---------------------------------------------------------------------------------------------
// Value and the accessors on any value

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        Value copy(other);
        release();
        takeFrom(copy);
    }
    return *this;
}

void Value::releaseHeavy() noexcept
{
    switch (kind_) {
    case Kind::String:
        string_.~QString();
        break;
    case Kind::List:
        list_.~List();
        break;
    case Kind::Object:
        object_.~J();
        break;
    default:
        break;
    }
    kind_ = Kind::Null;
}

void Value::copyFrom(const Value& other)
{
    switch (other.kind_) {
    case Kind::String:
        new (&string_) QString(other.string_);
        break;
    case Kind::List:
        new (&list_) List(other.list_);
        break;
    case Kind::Object:
        new (&object_) J(other.object_);
        break;
    default:
        int64_ = other.int64_;
    }
    kind_ = other.kind_;
}

void Value::takeHeavy(Value& other) noexcept
{
    switch (kind_) {
    case Kind::String:
        new (&string_) QString(std::move(other.string_));
        break;
    case Kind::List:
        new (&list_) List(std::move(other.list_));
        break;
    case Kind::Object:
        new (&object_) J(std::move(other.object_));
        break;
    default:
        break;
    }
    other.releaseHeavy();
}

bool Value::operator==(const Value& other) const
{
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return boolean_ == other.boolean_;
    case Kind::Number:
        return number_ == other.number_;
    case Kind::Int32:
        return int32_ == other.int32_;
    case Kind::Int64:
        return int64_ == other.int64_;
    case Kind::String:
        return string_ == other.string_;
    case Kind::List:
        return list_ == other.list_;
    case Kind::Object:
        return object_ == other.object_;
    }
    return false;
}

bool Value::isNumeric() const
{
    return kind_ == Kind::Number || kind_ == Kind::Int32 || kind_ == Kind::Int64;
}

std::optional<double> Value::number() const
{
    switch (kind_) {
    case Kind::Number:
        return number_;
    case Kind::Int32:
        return double(int32_);
    case Kind::Int64:
        return double(int64_);
    default:
        return std::nullopt;
    }
}

J asJ(const Value& v)
{
    const J* o = v.object();
    return o ? *o : J();
}

int asInt(const Value& v)
{
    return int32Of(v).value_or(0);
}

QString asStr(const Value& v)
{
    const QString* s = v.string();
    return s ? *s : QString();
}

List asList(const Value& v)
{
    const List* l = v.listPtr();
    return l ? *l : List();
}

int toInt32(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(d);
}

qint64 toInt64(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is the first double past the range; every double below it converts exactly.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// ---------------------------------------------------------------------------------------------
// Reader

class JsonReader
{
public:
    using Index = J::KeyIndex;
    using Field = std::pair<QString, Value>;

    // Each makes v, which holds nothing, into the value, so that the reader builds every
    // value where it stays.
    static void setObject(Value& v, std::vector<Field>&& entries, Index&& index)
    {
        J* j = new (&v.object_) J();
        v.kind_ = Value::Kind::Object;
        j->entries_ = std::move(entries);
        j->index_ = std::move(index);
    }
    static void setList(Value& v, List&& items)
    {
        new (&v.list_) List(std::move(items));
        v.kind_ = Value::Kind::List;
    }
    static void setString(Value& v, QString&& text)
    {
        new (&v.string_) QString(std::move(text));
        v.kind_ = Value::Kind::String;
    }
    static void setNumber(Value& v, double d)
    {
        v.number_ = d;
        v.kind_ = Value::Kind::Number;
    }
    static void setBoolean(Value& v, bool b)
    {
        v.boolean_ = b;
        v.kind_ = Value::Kind::Boolean;
    }
};

namespace {

using Field = JsonReader::Field;

// Unicode's White_Space set: the ASCII blanks, U+0085 and every space, line and paragraph
// separator (so the no-break space counts).
inline bool isSpace(char32_t c)
{
    return c == ' ' || c - 9u < 5u || (c >= 0x80 && QChar::isSpace(c));
}

constexpr auto numberChars = [] {
    std::array<bool, 128> table{};
    for (char c : std::string_view("0123456789+-.eE"))
        table[size_t(c)] = true;
    return table;
}();

// Digits and "+-.eE": the characters a number run is made of.
inline bool isNumberChar(char32_t c)
{
    return c < 0x80 && numberChars[c];
}

constexpr int hexValue(char32_t c)
{
    if (c - '0' < 10u)
        return int(c - '0');
    if ((c | 0x20) - 'a' < 6u)
        return int((c | 0x20) - 'a' + 10);
    return -1;
}

constexpr auto hexDigits = [] {
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = int8_t(hexValue(char32_t(c)));
    return table;
}();

// What the ASCII character after a backslash stands for, when it is one of the escapes that
// servers write (quote, backslash, slash and the control letters); 0 for any other.
constexpr auto shortEscapes = [] {
    std::array<char16_t, 128> table{};
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    table['n'] = '\n';
    table['t'] = '\t';
    table['r'] = '\r';
    table['b'] = '\b';
    table['f'] = '\f';
    return table;
}();

template <class Unit> inline int hexDigit(Unit c)
{
    if constexpr (sizeof(Unit) == 1)
        return hexDigits[c];
    else
        return c < 256 ? hexDigits[c] : -1;
}

// The unit that the four hexadecimal digits at p give, or -1 when they are not all digits.
template <class Unit> inline int fourHex(const Unit* p)
{
    const int a = hexDigit(p[0]);
    const int b = hexDigit(p[1]);
    const int c = hexDigit(p[2]);
    const int d = hexDigit(p[3]);
    return (a | b | c | d) < 0 ? -1 : a << 12 | b << 8 | c << 4 | d;
}

// What the character after a backslash stands for. For "u" the four hexadecimal digits at p
// are read and p moves past them; escapeEndsText or escapeNotHex when they are cut or wrong.
constexpr int escapeEndsText = -1;
constexpr int escapeNotHex = -2;

template <typename Char> int unescape(char16_t c, const Char*& p, const Char* end)
{
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'u': {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            if (p == end)
                return escapeEndsText;
            const int digit = hexValue(*p);
            if (digit < 0)
                return escapeNotHex;
            code = code << 4 | unsigned(digit);
        }
        return int(code);
    }
    default:
        return c;
    }
}

inline char16_t highSurrogate(char32_t c)
{
    return char16_t(0xD800 | ((c - 0x10000) >> 10));
}

inline char16_t lowSurrogate(char32_t c)
{
    return char16_t(0xDC00 | ((c - 0x10000) & 0x3FF));
}

// Past a run of ASCII blanks (space, tab, line feed, vertical tab, form feed, return), the
// indentation of text laid out for people; p is on one of them.
template <class Unit> const Unit* skipAsciiBlanks(const Unit* p, const Unit* end)
{
#if defined(__SSE2__)
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    while (end - p >= lanes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i blank;
        if constexpr (sizeof(Unit) == 1) {
            const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(9));
            blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                 _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(4)), shifted));
        } else {
            const __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(9));
            const __m128i control =
                _mm_cmpeq_epi16(_mm_subs_epu16(shifted, _mm_set1_epi16(4)), _mm_setzero_si128());
            blank = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(' ')), control);
        }
        const unsigned mask = unsigned(_mm_movemask_epi8(blank));
        if (mask != 0xFFFF)
            return p + std::countr_zero(~mask & 0xFFFF) / int(sizeof(Unit));
        p += lanes;
    }
#endif
    while (p != end && (*p == ' ' || unsigned(*p) - 9u < 5u))
        ++p;
    return p;
}

// ----- UTF-8 decoding, matching QString::fromUtf8 exactly: a malformed sequence (bad lead,
// missing or bad continuation, overlong, surrogate, past U+10FFFF) gives one U+FFFD and
// consumes only its first byte.

struct Utf8Char
{
    char32_t code;
    int length;
};

inline Utf8Char decodeUtf8(const uchar* p, const uchar* end)
{
    const uchar b = p[0];
    if (b < 0x80)
        return {b, 1};
    constexpr Utf8Char bad{0xFFFD, 1};
    const qsizetype available = end - p;
    if (b >= 0xC2 && b < 0xE0) {
        if (available < 2 || (p[1] & 0xC0) != 0x80)
            return bad;
        return {char32_t(b & 0x1F) << 6 | (p[1] & 0x3F), 2};
    }
    if (b >= 0xE0 && b < 0xF0) {
        if (available < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return bad;
        const char32_t c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c < 0xE000))
            return bad;
        return {c, 3};
    }
    if (b >= 0xF0 && b < 0xF5) {
        if (available < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 ||
            (p[3] & 0xC0) != 0x80)
            return bad;
        const char32_t c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                           char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF)
            return bad;
        return {c, 4};
    }
    return bad;
}

qsizetype utf16Length(const uchar* p, const uchar* end)
{
    qsizetype n = 0;
    while (p < end) {
        const Utf8Char c = decodeUtf8(p, end);
        p += c.length;
        n += c.code >= 0x10000 ? 2 : 1;
    }
    return n;
}

#if defined(__SSE2__)
// Decodes sixteen bytes (fifteen when the last one starts a sequence) made only of ASCII and
// well-formed two-byte sequences, the whole of Arabic text; false, with nothing done, for any
// other block. Writes at most sixteen units, never more than the bytes it consumes.
inline bool decodeTwoByteBlock(const uchar*& s, char16_t*& out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Shifted by 0x80 and read as signed: continuation bytes become 0..63, the leads C2..DF
    // become 66..95, ASCII goes negative and everything else lands elsewhere.
    const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(char(0x80)));
    const __m128i cont =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-1)), _mm_cmplt_epi8(x, _mm_set1_epi8(64)));
    const __m128i lead =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(65)), _mm_cmplt_epi8(x, _mm_set1_epi8(96)));
    const unsigned nonAscii = unsigned(_mm_movemask_epi8(v));
    unsigned contMask = unsigned(_mm_movemask_epi8(cont));
    unsigned leadMask = unsigned(_mm_movemask_epi8(lead));
    unsigned take = 16;
    unsigned taken = 0xFFFF;
    if ((leadMask & 0x8000) != 0) {
        take = 15;
        taken = 0x7FFF;
        leadMask &= taken;
    }
    if ((contMask | leadMask) != (nonAscii & taken) || (leadMask << 1) != contMask)
        return false;

    const __m128i zero = _mm_setzero_si128();
    const __m128i next = _mm_srli_si128(v, 1);
    const auto units = [](__m128i first, __m128i second) {
        const __m128i two =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(first, _mm_set1_epi16(0x1F)), 6),
                         _mm_and_si128(second, _mm_set1_epi16(0x3F)));
        const __m128i ascii = _mm_cmplt_epi16(first, _mm_set1_epi16(0x80));
        return _mm_or_si128(_mm_and_si128(ascii, first), _mm_andnot_si128(ascii, two));
    };
    alignas(16) char16_t decoded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(decoded),
                    units(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero)));
    _mm_store_si128(reinterpret_cast<__m128i*>(decoded + 8),
                    units(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero)));
    // Keep the unit at every position that starts a character.
    for (unsigned keep = ~contMask & taken; keep != 0; keep &= keep - 1)
        *out++ = decoded[std::countr_zero(keep)];
    s += take;
    return true;
}
#endif

// Decodes [s, e) into out, which has room for e - s units (no byte yields more than one).
char16_t* decodeUtf8Run(const uchar* s, const uchar* e, char16_t* out)
{
    while (s < e) {
        const uchar b = *s;
#if defined(__SSE2__)
        if (e - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                s += 16;
                out += 16;
                continue;
            }
            if (decodeTwoByteBlock(s, out))
                continue;
        }
#endif
        if (b < 0x80) {
            *out++ = b;
            ++s;
            continue;
        }
        // Two-byte characters (Arabic among them) inline.
        if (b >= 0xC2 && b < 0xE0 && e - s >= 2 && (s[1] & 0xC0) == 0x80) {
            *out++ = char16_t((b & 0x1F) << 6 | (s[1] & 0x3F));
            s += 2;
            continue;
        }
        const Utf8Char c = decodeUtf8(s, e);
        s += c.length;
        if (c.code < 0x10000) {
            *out++ = char16_t(c.code);
        } else {
            *out++ = highSurrogate(c.code);
            *out++ = lowSurrogate(c.code);
        }
    }
    return out;
}

// ----- Scanning for the end of a string body

const uchar* findQuoteOrBackslash(const uchar* p, const uchar* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (hits != 0)
            return p + std::countr_zero(unsigned(hits));
        p += 16;
    }
#endif
    while (p != end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

const char16_t* findQuoteOrBackslash(const char16_t* p, const char16_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)));
        if (hits != 0)
            return p + std::countr_zero(unsigned(hits)) / 2;
        p += 8;
    }
#endif
    while (p != end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// ----- Errors, all raised with the cursor's position in UTF-16 units

QString characterText(char32_t c)
{
    // Not QString::fromUcs4, which would take U+FEFF for a byte-order mark and drop it.
    if (c < 0x10000)
        return QString(QChar(char16_t(c)));
    const QChar pair[] = {QChar(highSurrogate(c)), QChar(lowSurrogate(c))};
    return QString(pair, 2);
}

[[noreturn]] void failBadStart(qsizetype at, char32_t c)
{
    throw JsonParseError(QStringLiteral("bad json at %1: %2").arg(at).arg(characterText(c)), at);
}

[[noreturn]] void failEnd(qsizetype at)
{
    throw JsonParseError(QStringLiteral("json ends inside a value at %1").arg(at), at);
}

[[noreturn]] void failNumber(qsizetype at, std::string_view run)
{
    throw JsonParseError(QStringLiteral("bad number at %1: %2")
                             .arg(at)
                             .arg(QString::fromLatin1(run.data(), qsizetype(run.size()))),
                         at);
}

[[noreturn]] void failEscape(qsizetype at)
{
    throw JsonParseError(QStringLiteral("bad \\u escape at %1").arg(at), at);
}

[[noreturn]] void failDepth(qsizetype at)
{
    throw JsonParseError(
        QStringLiteral("json nested deeper than %1 levels at %2").arg(Json::maxDepth).arg(at), at);
}

// ----- Short strings recur (keys above all, also values such as states and names): one
// allocation each is shared between messages. QString's reference count is atomic, so the
// shared text may travel to other threads.

// Equality of two short byte ranges (1 to 64 bytes) without a call to memcmp.
VELMORA_HOT bool sameBytes(const uchar* a, const uchar* b, size_t size)
{
    const auto word = [](const uchar* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    if (size >= 8) {
        for (size_t i = 0; i + 8 < size; i += 8) {
            if (word(a + i) != word(b + i))
                return false;
        }
        return word(a + size - 8) == word(b + size - 8);
    }
    if (size >= 4) {
        uint32_t x;
        uint32_t y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y)
            return false;
        std::memcpy(&x, a + size - 4, 4);
        std::memcpy(&y, b + size - 4, 4);
        return x == y;
    }
    return a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1];
}

// Keys come from a small vocabulary. Each distinct short key is kept once for the life of the
// process and handed out as a QString over that storage, which copies and frees without
// touching a reference count, as a literal does. Bounded, so odd keys cannot grow it for ever.
class KeyPool
{
public:
    static QString intern(QString text)
    {
        // Never freed: the strings handed out point into it.
        static KeyPool* const pool = new KeyPool;
        return pool->lookup(std::move(text));
    }

private:
    static constexpr qsizetype limit = 8192;
    QMutex mutex_;
    QSet<QString> keys_;

    QString lookup(QString text)
    {
        QMutexLocker lock(&mutex_);
        auto it = keys_.constFind(text);
        if (it == keys_.cend()) {
            if (keys_.size() >= limit)
                return text;
            it = keys_.insert(text);
        }
        return QString::fromRawData(it->constData(), it->size());
    }
};

// Two-way set-associative, so that two frequent keys that hash alike do not evict each other.
// Objects of one shape repeat their keys in the same order, so each slot also remembers which
// slot was wanted after it last time; that guess, when it holds, spares the hashing.
template <class Unit, int setBits, size_t maxLength, bool pooled> class StringCache
{
public:
    // The string of the escape-free body [s, s + n); its key hash into *hash when asked.
    template <class Make>
    VELMORA_HOT QString get(const Unit* s, size_t n, uint32_t* hash, Make make)
    {
        if (n == 0 || n > maxLength) {
            QString text = n == 0 ? QString() : make(s, n);
            if (hash)
                *hash = keyHash(text);
            return text;
        }
        const size_t size = n * sizeof(Unit);
        const auto* bytes = reinterpret_cast<const uchar*>(s);
        Slot* slot = last_ ? last_->next : nullptr;
        if (!slot || !slot->holds(bytes, size)) {
            slot = find(bytes, size, s, n, make);
            if (last_)
                last_->next = slot;
        }
        last_ = slot;
        if (hash) {
            if (!slot->hashed) {
                slot->hash = keyHash(slot->text);
                slot->hashed = true;
            }
            *hash = slot->hash;
        }
        return slot->text;
    }

    // The string at s when it is the one that followed, last time, the string asked for
    // just before: its body is there with a quote after it. Spares the search for the quote;
    // s then moves past the quote.
    VELMORA_HOT const QString* expected(const Unit*& s, const Unit* end, uint32_t& hash)
    {
        Slot* slot = last_ ? last_->next : nullptr;
        if (!slot)
            return nullptr;
        const size_t n = slot->size / sizeof(Unit);
        if (size_t(end - s) <= n || s[n] != '"' ||
            !sameBytes(slot->raw, reinterpret_cast<const uchar*>(s), slot->size))
            return nullptr;
        if (!slot->hashed) {
            slot->hash = keyHash(slot->text);
            slot->hashed = true;
        }
        hash = slot->hash;
        last_ = slot;
        s += n + 1;
        return &slot->text;
    }

private:
    struct Slot
    {
        QString text;
        Slot* next = nullptr;
        uint32_t hash = 0;
        uint32_t size = 0;
        bool hashed = false;
        uchar raw[maxLength * sizeof(Unit)];

        bool holds(const uchar* bytes, size_t n) const
        {
            return size == n && sameBytes(raw, bytes, n);
        }
    };
    struct Set
    {
        Slot ways[2];
        int recent = 0;
    };
    Set sets_[1 << setBits];
    Slot* last_ = nullptr;

    template <class Make>
    Slot* find(const uchar* bytes, size_t size, const Unit* s, size_t n, Make make)
    {
        Set& set = sets_[rawHash(bytes, size) >> (64 - setBits)];
        int way = 0;
        if (!set.ways[0].holds(bytes, size)) {
            way = 1;
            if (!set.ways[1].holds(bytes, size)) {
                way = set.recent ^ 1;
                Slot& slot = set.ways[way];
                slot.text = make(s, n);
                if constexpr (pooled)
                    slot.text = KeyPool::intern(std::move(slot.text));
                slot.size = uint32_t(size);
                std::memcpy(slot.raw, bytes, size);
                slot.hashed = false;
            }
        }
        set.recent = way;
        return &set.ways[way];
    }

    static uint64_t rawHash(const uchar* bytes, size_t size)
    {
        uint64_t a = 0;
        uint64_t b = 0;
        if (size >= 8) {
            std::memcpy(&a, bytes, 8);
            std::memcpy(&b, bytes + size - 8, 8);
        } else if (size >= 4) {
            uint32_t x;
            uint32_t y;
            std::memcpy(&x, bytes, 4);
            std::memcpy(&y, bytes + size - 4, 4);
            a = x;
            b = y;
        } else {
            a = uint64_t(bytes[0]) | uint64_t(bytes[size / 2]) << 8 |
                uint64_t(bytes[size - 1]) << 16;
        }
        uint64_t h = (a ^ (uint64_t(size) << 56)) * 0x9E3779B97F4A7C15ull;
        h ^= b * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 31;
        return h * 0x94D049BB133111EBull;
    }
};

// Keys recur in nearly every object; among values only short ones (states, suits, game ids)
// recur often enough to be worth a slot.
template <class Unit> struct StringCaches
{
    StringCache<Unit, 7, sizeof(Unit) == 1 ? 24 : 16, true> keys;
    StringCache<Unit, 5, 8, false> values;

    template <class Make>
    VELMORA_HOT QString get(const Unit* s, size_t n, uint32_t* hash, Make make)
    {
        return hash ? keys.get(s, n, hash, make) : values.get(s, n, nullptr, make);
    }
};

// Where a string with escapes is decoded before it gets a block of its exact size: how long
// it is shows only at its end.
class Scratch
{
public:
    char16_t* begin() { return data_.get(); }
    char16_t* limit() { return data_.get() + capacity_; }
    // Room for at least n more units after w, which points into the buffer; returns where w
    // is now.
    char16_t* grow(char16_t* w, size_t n)
    {
        const size_t used = size_t(w - data_.get());
        const size_t capacity = std::max({capacity_ * 2, used + n, size_t(256)});
        auto bigger = std::make_unique_for_overwrite<char16_t[]>(capacity);
        if (used != 0)
            std::memcpy(bigger.get(), data_.get(), used * sizeof(char16_t));
        data_ = std::move(bigger);
        capacity_ = capacity;
        return data_.get() + used;
    }
    // An unusually long string's room is not kept.
    void trim()
    {
        if (capacity_ > 65536) {
            data_.reset();
            capacity_ = 0;
        }
    }

private:
    std::unique_ptr<char16_t[]> data_;
    size_t capacity_ = 0;
};

// Kept per thread between parses: the sizes of the last object and list at each depth, the
// text of a long number, the room for escaped strings and the string caches.
struct ReaderState
{
    std::array<uint16_t, Json::maxDepth> objectSizes{};
    std::array<uint16_t, Json::maxDepth> listSizes{};
    std::string numberText;
    Scratch scratch;
    StringCaches<char16_t> utf16Strings;
    StringCaches<uchar> utf8Strings;
};

ReaderState& readerState()
{
    thread_local ReaderState state;
    return state;
}

// ----- Numbers in their common form: an optional minus, digits, a point with digits, an
// exponent of up to five digits. Read in one pass and rounded correctly; any other form, more
// than 19 significant digits or a result the quick conversions cannot decide is left to the
// general reading, which the run then takes from its start.

inline bool isDigitUnit(uint32_t c)
{
    return c - '0' < 10u;
}

// Eight digits, the first in the lowest byte, as their number, when they are all digits.
inline bool eightDigits(uint64_t chunk, uint32_t& value)
{
    // Each byte's high half is 3 and its low half at most 9 (adding 6 does not carry into the
    // high half).
    constexpr uint64_t highHalves = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t threes = 0x3030303030303030ull;
    if ((chunk & highHalves) != threes || ((chunk + 0x0606060606060606ull) & highHalves) != threes)
        return false;
    // Pairs, then fours, then all eight, the first digit the most significant.
    chunk -= threes;
    chunk = chunk * 10 + (chunk >> 8);
    value = uint32_t(((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
                      ((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
                     32);
    return true;
}

// Eight units at p as bytes, the first one lowest; units past 0xFF become no digit.
inline uint64_t eightBytes(const uchar* p)
{
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    return chunk;
}

inline uint64_t eightBytes(const char16_t* p)
{
    uint64_t chunk = 0;
#if defined(__SSE2__)
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&chunk), _mm_packus_epi16(units, units));
#else
    for (int i = 0; i < 8; ++i)
        chunk |= uint64_t(p[i] > 0xFF ? 0xFF : p[i]) << (8 * i);
#endif
    return chunk;
}

// How many of the eight bytes, from the first, are digits.
inline int leadingDigits(uint64_t chunk)
{
    // A byte's top bit ends up set when it is no digit: it differs from '0' by 10 or more.
    // A carry only reaches bytes after the first such one.
    const uint64_t x = chunk ^ 0x3030303030303030ull;
    const uint64_t flagged = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
    return flagged == 0 ? 8 : std::countr_zero(flagged) / 8;
}

// Appends the digits at p to w; returns where they end.
template <class Unit>
VELMORA_HOT const Unit* readDigits(const Unit* p, const Unit* end, uint64_t& w)
{
    static constexpr uint32_t scale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    while (end - p >= 8) {
        uint64_t chunk = eightBytes(p);
        const int n = leadingDigits(chunk);
        if (n == 0)
            return p;
        uint32_t value = 0;
        if (n < 8) {
            // The n digits moved to the end, zeros before them.
            const int drop = 8 * (8 - n);
            chunk = chunk << drop | (0x3030303030303030ull >> (64 - drop));
        }
        eightDigits(chunk, value);
        if (n < 8) {
            w = w * scale[n] + value;
            return p + n;
        }
        w = w * 100000000 + value;
        p += 8;
    }
    while (p != end && isDigitUnit(*p)) {
        w = w * 10 + (*p - '0');
        ++p;
    }
    return p;
}

template <class Unit>
VELMORA_HOT const Unit* readNumber(const Unit* p, const Unit* end, double& out)
{
    static constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const Unit* const digits = p;
    uint64_t w = 0;
    p = readDigits(p, end, w);
    if (p == digits)
        return nullptr;
    qsizetype fraction = 0;
    if (p != end && *p == '.') {
        const Unit* const first = ++p;
        p = readDigits(p, end, w);
        fraction = p - first;
        if (fraction == 0)
            return nullptr;
    }
    const Unit* const mantissaEnd = p;
    int exponent = 0;
    if (p != end && (*p | 0x20) == 'e') {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        const Unit* const first = p;
        while (p != end && isDigitUnit(*p) && p - first < 5) {
            exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (p == first)
            return nullptr;
        if (negativeExponent)
            exponent = -exponent;
    }
    // The run goes on (another sign or point, a sixth exponent digit): not this form.
    if (p != end && isNumberChar(*p))
        return nullptr;
    if ((mantissaEnd - digits) - (fraction != 0 ? 1 : 0) > 19) {
        // Leading zeros do not count; past 19 significant digits w has overflowed.
        qsizetype zeros = 0;
        for (const Unit* z = digits; z != mantissaEnd && (*z == '0' || *z == '.'); ++z)
            zeros += *z == '0' ? 1 : 0;
        if ((mantissaEnd - digits) - (fraction != 0 ? 1 : 0) - zeros > 19 || fraction > 100000)
            return nullptr;
    }
    const int q = exponent - int(fraction);
    double magnitude;
    if (w == 0) {
        magnitude = 0;
    } else if (q == 0) {
        // Every integer of up to 19 digits fits 64 bits; its conversion rounds correctly.
        magnitude = double(w);
    } else if (w <= uint64_t(1) << 53 && q >= -22 && q <= 22) {
        // Both operands exact, so the one operation rounds correctly.
        magnitude = q > 0 ? double(w) * exactPowers[q] : double(w) / exactPowers[-q];
    } else {
        if (!jsonnumber::decimalToDouble(w, q, negative, out))
            return nullptr;
        return p;
    }
    out = negative ? -magnitude : magnitude;
    return p;
}

// ----- The two sources. Both step by UTF-16 code unit, so the lenient steps (over a literal's
// letters, a colon, a closing bracket) land on the same character in either.

class Utf16Source
{
public:
    using Unit = char16_t;

    Utf16Source(QStringView text, ReaderState& state)
        : begin_(text.utf16()), p_(begin_), end_(begin_ + text.size()), state_(state)
    {}

    bool atEnd() const { return p_ == end_; }
    // The unit under the cursor when it is ASCII, otherwise 0x80.
    char32_t peekAscii() const { return *p_ < 0x80 ? *p_ : 0x80; }
    void step() { ++p_; }
    // Compact text has no blanks, and indented text has one after each colon: those cases
    // cost a test or two here.
    VELMORA_HOT void skipSpace()
    {
        if (p_ != end_ && *p_ > ' ' && *p_ < 0x80)
            return;
        if (end_ - p_ >= 2 && *p_ == ' ' && p_[1] > ' ' && p_[1] < 0x80) {
            ++p_;
            return;
        }
        skipSomeSpace();
    }

    Q_NEVER_INLINE void skipSomeSpace()
    {
        while (p_ != end_) {
            const char16_t c = *p_;
            if ((c > ' ' && c < 0x80) || !isSpace(c))
                return;
            p_ = c <= ' ' ? skipAsciiBlanks(p_, end_) : p_ + 1;
        }
    }

    struct Mark
    {
        const char16_t* p;
    };
    Mark mark() const { return {p_}; }
    qsizetype position(Mark m) const { return m.p - begin_; }
    qsizetype position() const { return p_ - begin_; }
    qsizetype length() const { return end_ - begin_; }

    // The character under the cursor, for messages; a lone surrogate shows as U+FFFD.
    char32_t character() const
    {
        const char16_t c = *p_;
        if (QChar::isHighSurrogate(c) && end_ - p_ > 1 && QChar::isLowSurrogate(p_[1]))
            return QChar::surrogateToUcs4(c, p_[1]);
        return QChar::isSurrogate(c) ? 0xFFFD : c;
    }

    // Steps over n units at once when they are all there.
    bool skipAscii(int n)
    {
        if (end_ - p_ < n)
            return false;
        p_ += n;
        return true;
    }

    VELMORA_HOT bool shortNumber(double& out)
    {
        const auto* end = readNumber(p_, end_, out);
        if (!end)
            return false;
        p_ = end;
        return true;
    }

    std::string_view numberRun()
    {
        const char16_t* start = p_;
        while (p_ != end_ && isNumberChar(*p_))
            ++p_;
        std::string& text = state_.numberText;
        text.assign(start, p_);
        return text;
    }

    // A string body, the opening quote already stepped over.
    VELMORA_HOT QString string(uint32_t* hash)
    {
        if (hash) {
            if (const QString* key = state_.utf16Strings.keys.expected(p_, end_, *hash))
                return *key;
        }
        const char16_t* start = p_;
        const char16_t* stop = findQuoteOrBackslash(p_, end_);
        if (stop != end_ && *stop == '"') {
            p_ = stop + 1;
            return state_.utf16Strings.get(start, size_t(stop - start), hash, make);
        }
        return escapedString(hash);
    }

private:
    const char16_t* begin_;
    const char16_t* p_;
    const char16_t* end_;
    ReaderState& state_;

    static QString make(const char16_t* s, size_t n)
    {
        return QString(reinterpret_cast<const QChar*>(s), qsizetype(n));
    }

    Q_NEVER_INLINE QString escapedString(uint32_t* hash)
    {
        Scratch& scratch = state_.scratch;
        char16_t* w = scratch.begin();
        char16_t* limit = scratch.limit();
        for (;;) {
            if (limit - w < 32) {
                w = scratch.grow(w, 32);
                limit = scratch.limit();
            }
            if (p_ == end_)
                failEnd(length());
            const char16_t c = *p_;
            if (c == '\\') {
                int unit;
                if (end_ - p_ >= 6 && p_[1] == 'u' && (unit = fourHex(p_ + 2)) >= 0) {
                    *w++ = char16_t(unit);
                    p_ += 6;
                } else if (end_ - p_ >= 2 && p_[1] < 0x80 && shortEscapes[p_[1]] != 0) {
                    *w++ = shortEscapes[p_[1]];
                    p_ += 2;
                } else {
                    *w++ = otherEscape();
                }
                continue;
            }
            if (c == '"') {
                ++p_;
                break;
            }
            const char16_t* stop = findQuoteOrBackslash(p_, p_ + std::min(end_ - p_, limit - w));
            std::copy(p_, stop, w);
            w += stop - p_;
            p_ = stop;
        }
        QString out(reinterpret_cast<const QChar*>(scratch.begin()), w - scratch.begin());
        if (hash)
            *hash = keyHash(out);
        return out;
    }

    // Any escape but a well-formed \u one or a short one, the cursor on its backslash.
    Q_NEVER_INLINE char16_t otherEscape()
    {
        const char16_t* backslash = p_++;
        if (p_ == end_)
            failEnd(length());
        const char16_t c = *p_++;
        const int unescaped = unescape(c, p_, end_);
        if (unescaped == escapeEndsText)
            failEnd(length());
        if (unescaped == escapeNotHex)
            failEscape(backslash - begin_);
        return char16_t(unescaped);
    }
};

class Utf8Source
{
public:
    using Unit = uchar;

    Utf8Source(QByteArrayView text, ReaderState& state)
        : begin_(reinterpret_cast<const uchar*>(text.data())), p_(begin_),
          end_(begin_ + text.size()), state_(state)
    {
        // QString::fromUtf8 drops a leading byte-order mark; so does this reader.
        if (text.size() >= 3 && begin_[0] == 0xEF && begin_[1] == 0xBB && begin_[2] == 0xBF)
            p_ = begin_ = begin_ + 3;
    }

    // A step can end between the halves of a four-byte character. The cursor then stands on
    // its low surrogate: p_ points at the character's second byte (a continuation byte, which
    // no fast path takes for ASCII) and low_ holds the surrogate.
    bool atEnd() const { return p_ == end_; }
    char32_t peekAscii() const { return *p_ < 0x80 ? *p_ : 0x80; }
    void step()
    {
        if (*p_ < 0x80)
            ++p_;
        else
            stepWide();
    }
    // Compact text has no blanks, and indented text has one after each colon: those cases
    // cost a test or two here.
    VELMORA_HOT void skipSpace()
    {
        if (p_ != end_ && *p_ > ' ' && *p_ < 0x80)
            return;
        if (end_ - p_ >= 2 && *p_ == ' ' && p_[1] > ' ' && p_[1] < 0x80) {
            ++p_;
            return;
        }
        skipSomeSpace();
    }

    Q_NEVER_INLINE void skipSomeSpace()
    {
        while (p_ != end_) {
            const uchar b = *p_;
            if (b > ' ' && b < 0x80)
                return;
            if (b == ' ' || b - 9u < 5u) {
                p_ = skipAsciiBlanks(p_, end_);
                continue;
            }
            if (b < 0x80 || low_ != 0)
                return;
            const Utf8Char c = decodeUtf8(p_, end_);
            if (!isSpace(c.code))
                return;
            p_ += c.length;
        }
    }

    struct Mark
    {
        const uchar* p;
        bool low;
    };
    Mark mark() const { return {p_, low_ != 0}; }
    qsizetype position(Mark m) const
    {
        return m.low ? utf16Length(begin_, m.p - 1) + 1 : utf16Length(begin_, m.p);
    }
    qsizetype position() const { return position(mark()); }
    qsizetype length() const { return utf16Length(begin_, end_); }

    char32_t character() const { return low_ != 0 ? 0xFFFD : decodeUtf8(p_, end_).code; }

    // Steps over n ASCII characters at once when they are all there.
    bool skipAscii(int n)
    {
        if (end_ - p_ < n)
            return false;
        for (int i = 0; i < n; ++i) {
            if (p_[i] >= 0x80)
                return false;
        }
        p_ += n;
        return true;
    }

    VELMORA_HOT bool shortNumber(double& out)
    {
        const auto* end = readNumber(p_, end_, out);
        if (!end)
            return false;
        p_ = end;
        return true;
    }

    std::string_view numberRun()
    {
        const uchar* start = p_;
        while (p_ != end_ && isNumberChar(*p_))
            ++p_;
        return {reinterpret_cast<const char*>(start), size_t(p_ - start)};
    }

    VELMORA_HOT QString string(uint32_t* hash)
    {
        if (low_ == 0) {
            if (hash) {
                if (const QString* key = state_.utf8Strings.keys.expected(p_, end_, *hash))
                    return *key;
            }
            const uchar* start = p_;
            const uchar* stop = findQuoteOrBackslash(p_, end_);
            if (stop != end_ && *stop == '"') {
                p_ = stop + 1;
                return state_.utf8Strings.get(start, size_t(stop - start), hash, make);
            }
        }
        return escapedString(hash);
    }

private:
    const uchar* begin_;
    const uchar* p_;
    const uchar* end_;
    char16_t low_ = 0;
    ReaderState& state_;

    void stepWide()
    {
        if (low_ != 0) {
            p_ += 3;
            low_ = 0;
            return;
        }
        const Utf8Char c = decodeUtf8(p_, end_);
        if (c.code >= 0x10000) {
            ++p_;
            low_ = lowSurrogate(c.code);
        } else {
            p_ += c.length;
        }
    }

    static QString make(const uchar* s, size_t n)
    {
        // Short strings are decoded on the stack and then copied to a block of the exact size.
        constexpr size_t onStack = 256;
        if (n <= onStack) {
            char16_t units[onStack];
            const char16_t* end = decodeUtf8Run(s, s + n, units);
            return QString(reinterpret_cast<const QChar*>(units), end - units);
        }
        QString text(qsizetype(n), Qt::Uninitialized);
        char16_t* w = reinterpret_cast<char16_t*>(text.data());
        text.truncate(decodeUtf8Run(s, s + n, w) - w);
        return text;
    }

    Q_NEVER_INLINE QString escapedString(uint32_t* hash)
    {
        Scratch& scratch = state_.scratch;
        char16_t* w = scratch.begin();
        char16_t* limit = scratch.limit();
        if (limit - w < 32) {
            w = scratch.grow(w, 32);
            limit = scratch.limit();
        }
        if (low_ != 0) {
            *w++ = low_;
            p_ += 3;
            low_ = 0;
        }
        for (;;) {
            if (limit - w < 32) {
                w = scratch.grow(w, 32);
                limit = scratch.limit();
            }
            if (p_ == end_)
                failEnd(length());
            const uchar c = *p_;
            if (c == '\\') {
                // \uXXXX, the form that text sent as ASCII takes, read in one step.
                int unit;
                if (end_ - p_ >= 6 && p_[1] == 'u' && (unit = fourHex(p_ + 2)) >= 0) {
                    *w++ = char16_t(unit);
                    p_ += 6;
                } else if (end_ - p_ >= 2 && p_[1] < 0x80 && shortEscapes[p_[1]] != 0) {
                    *w++ = shortEscapes[p_[1]];
                    p_ += 2;
                } else {
                    w = otherEscape(w);
                }
                continue;
            }
            if (c == '"') {
                ++p_;
                break;
            }
#if defined(__SSE2__)
            if (end_ - p_ >= 16) {
                // Sixteen bytes at a time up to the next quote or backslash.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
                const unsigned special = unsigned(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
                const unsigned wide = unsigned(_mm_movemask_epi8(v));
                const unsigned body = special == 0 ? 0xFFFF : (1u << std::countr_zero(special)) - 1;
                if ((wide & body) == 0) {
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
                    const int taken = std::popcount(body);
                    p_ += taken;
                    w += taken;
                    continue;
                }
                if (special == 0 && decodeTwoByteBlock(p_, w))
                    continue;
            }
#endif
            if (c < 0x80) {
                *w++ = c;
                ++p_;
                continue;
            }
            const Utf8Char decoded = decodeUtf8(p_, end_);
            w = decodeUtf8Run(p_, p_ + decoded.length, w);
            p_ += decoded.length;
        }
        QString out(reinterpret_cast<const QChar*>(scratch.begin()), w - scratch.begin());
        if (hash)
            *hash = keyHash(out);
        return out;
    }

    // Any escape but a well-formed \u one or a short one, the cursor on its backslash;
    // writes what it stands for (one character, up to two units) at w.
    Q_NEVER_INLINE char16_t* otherEscape(char16_t* w)
    {
        const uchar* backslash = p_++;
        if (p_ == end_)
            failEnd(length());
        const uchar c = *p_;
        if (c >= 0x80) {
            // A backslash before any other character keeps that character.
            const Utf8Char escaped = decodeUtf8(p_, end_);
            w = decodeUtf8Run(p_, p_ + escaped.length, w);
            p_ += escaped.length;
            return w;
        }
        ++p_;
        const int unescaped = unescape(c, p_, end_);
        if (unescaped == escapeEndsText)
            failEnd(length());
        if (unescaped == escapeNotHex)
            failEscape(utf16Length(begin_, backslash));
        *w++ = char16_t(unescaped);
        return w;
    }
};

inline bool isDigit(char c)
{
    return unsigned(c - '0') < 10u;
}

// ----- Numbers: a sign, digits with at most one point (at least one digit), then an optional
// exponent with its own sign and digits.

bool isDecimalNumber(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

// A valid number too large or too small for a double: infinity or zero, by the position of
// its first significant digit.
double outOfRange(std::string_view s)
{
    const bool negative = s[0] == '-';
    qint64 exponent = 0;
    qint64 firstDigit = 0; // decimal exponent of the first non-zero digit, before the exponent
    bool seenDigit = false;
    qint64 integerDigits = 0;
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (seenDigit || s[i] != '0') {
            seenDigit = true;
            ++integerDigits;
        }
    }
    firstDigit = integerDigits;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            if (!seenDigit) {
                if (s[i] != '0')
                    seenDigit = true;
                else
                    --firstDigit;
            }
        }
    }
    if (i < s.size()) { // exponent
        ++i;
        const bool negativeExponent = s[i] == '-';
        if (s[i] == '-' || s[i] == '+')
            ++i;
        for (; i < s.size(); ++i)
            exponent = std::min<qint64>(exponent * 10 + (s[i] - '0'), qint64(1) << 40);
        if (negativeExponent)
            exponent = -exponent;
    }
    const double magnitude = firstDigit + exponent > 0 ? HUGE_VAL : 0.0;
    return negative ? -magnitude : magnitude;
}

bool toDouble(std::string_view s, double& out)
{
    // Most numbers are short integers: exact without the general conversion.
    {
        size_t i = s[0] == '-' ? 1 : 0;
        if (s.size() - i - 1 < 15) {
            uint64_t v = 0;
            for (; i < s.size() && isDigit(s[i]); ++i)
                v = v * 10 + uint64_t(s[i] - '0');
            if (i == s.size()) {
                out = s[0] == '-' ? -double(v) : double(v);
                return true;
            }
        }
    }
    if (!isDecimalNumber(s))
        return false;
    if (s[0] == '+')
        s.remove_prefix(1);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (error == std::errc::result_out_of_range)
        out = outOfRange(s);
    else if (error != std::errc() || end != s.data() + s.size())
        return false;
    return true;
}

template <class Source> class Parser
{
public:
    Parser(Source& source, ReaderState& state) : src_(source), state_(state) {}

    // Reads one value into out, which holds nothing; out is left empty when this throws.
    // Inlined into the readers of objects and lists, so a scalar costs no call.
    VELMORA_HOT void value(Value& out, int depth)
    {
        src_.skipSpace();
        if (src_.atEnd())
            failEnd(src_.length());
        switch (src_.peekAscii()) {
        case '{':
            object(out, depth);
            return;
        case '[':
            list(out, depth);
            return;
        case '"':
            src_.step();
            JsonReader::setString(out, src_.string(nullptr));
            return;
        case 't':
            stepOver(4);
            JsonReader::setBoolean(out, true);
            return;
        case 'f':
            stepOver(5);
            JsonReader::setBoolean(out, false);
            return;
        case 'n':
            stepOver(4);
            return;
        default:
            JsonReader::setNumber(out, number());
            return;
        }
    }

private:
    Source& src_;
    ReaderState& state_;

    void stepOver(int units)
    {
        if (src_.skipAscii(units))
            return;
        for (int i = 0; i < units; ++i) {
            if (src_.atEnd())
                failEnd(src_.length());
            src_.step();
        }
    }

    void skipSpaceInside()
    {
        src_.skipSpace();
        if (src_.atEnd())
            failEnd(src_.length());
    }

    void enter(int depth)
    {
        if (depth >= Json::maxDepth)
            failDepth(src_.position());
        src_.step();
        skipSpaceInside();
    }

    Q_NEVER_INLINE void object(Value& out, int depth)
    {
        enter(depth);
        if (src_.peekAscii() == '}') {
            src_.step();
            JsonReader::setObject(out, {}, {});
            return;
        }
        // Objects at one depth of a message tend to have one size, and messages of one kind
        // follow each other: reserving as many fields as the last object here had saves
        // building them aside and moving them over.
        std::vector<Field> fields;
        fields.reserve(std::max<size_t>(state_.objectSizes[depth], 4));
        // Up to the linear limit the key hashes stay here; past it they go to the index.
        uint32_t hashes[J::linearLimit];
        JsonReader::Index index;
        // One bit per key hash seen in this object: most keys are new, and a clear bit proves it.
        uint64_t seen = 0;
        for (;;) {
            skipSpaceInside();
            src_.step(); // the key's opening quote, taken on trust
            uint32_t hash;
            QString key = src_.string(&hash);
            skipSpaceInside();
            src_.step(); // the colon, taken on trust

            // A repeated key keeps its first position and takes the later value.
            const size_t count = fields.size();
            qsizetype at = -1;
            const uint64_t bit = uint64_t(1) << (hash & 63);
            if (index) {
                at = index.lookup(fields.data(), key, hash);
            } else if ((seen & bit) != 0) {
                for (size_t i = 0; i < count; ++i) {
                    if (hashes[i] == hash && fields[i].first == key) {
                        at = qsizetype(i);
                        break;
                    }
                }
            }
            seen |= bit;
            if (at >= 0) {
                Value v;
                value(v, depth + 1);
                fields[size_t(at)].second = std::move(v);
            } else {
                // The value is read into its place; nothing else touches fields meanwhile.
                value(fields
                          .emplace_back(std::piecewise_construct,
                                        std::forward_as_tuple(std::move(key)), std::tuple<>())
                          .second,
                      depth + 1);
                if (index) {
                    index.insert(hash, count);
                } else if (count < size_t(J::linearLimit)) {
                    hashes[count] = hash;
                } else {
                    index = JsonReader::Index::build(hashes, count);
                    index.insert(hash, count);
                }
            }

            skipSpaceInside();
            if (src_.peekAscii() == ',') {
                src_.step();
                continue;
            }
            src_.step(); // the closing brace, taken on trust
            break;
        }
        state_.objectSizes[depth] = uint16_t(std::min<size_t>(fields.size(), 1024));
        if (fields.capacity() > fields.size() * 2 + 4)
            fields.shrink_to_fit();
        JsonReader::setObject(out, std::move(fields), std::move(index));
    }

    Q_NEVER_INLINE void list(Value& out, int depth)
    {
        enter(depth);
        if (src_.peekAscii() == ']') {
            src_.step();
            JsonReader::setList(out, {});
            return;
        }
        List items;
        items.reserve(std::max<size_t>(state_.listSizes[depth], 4));
        for (;;) {
            value(items.emplace_back(), depth + 1);
            skipSpaceInside();
            if (src_.peekAscii() == ',') {
                src_.step();
                continue;
            }
            src_.step(); // the closing bracket, taken on trust
            break;
        }
        state_.listSizes[depth] = uint16_t(std::min<size_t>(items.size(), 1024));
        if (items.capacity() > items.size() * 2 + 4)
            items.shrink_to_fit();
        JsonReader::setList(out, std::move(items));
    }

    VELMORA_HOT double number()
    {
        double d;
        if (src_.shortNumber(d))
            return d;
        return anyNumber();
    }

    Q_NEVER_INLINE double anyNumber()
    {
        double d;
        const auto start = src_.mark();
        const std::string_view run = src_.numberRun();
        if (run.empty()) // the cursor has not moved
            failBadStart(src_.position(), src_.character());
        if (!toDouble(run, d))
            failNumber(src_.position(start), run);
        return d;
    }
};

template <class Source, class Text> Value parseWith(Text text)
{
    ReaderState& state = readerState();
    // An unusually long number's text is not kept.
    struct Cleanup
    {
        ReaderState& state;
        ~Cleanup()
        {
            if (state.numberText.capacity() > 4096)
                std::string().swap(state.numberText);
            state.scratch.trim();
        }
    } cleanup{state};
    Source source(text, state);
    Parser<Source> parser(source, state);
    Value result;
    parser.value(result, 0);
    return result;
}

} // namespace

Value Json::parse(QStringView text)
{
    return parseWith<Utf16Source>(text);
}

Value Json::parseUtf8(QByteArrayView utf8)
{
    return parseWith<Utf8Source>(utf8);
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Writes d into out (room for 32 characters) and returns the end. Integral values within the
// 64-bit range are written as that integer (so -0.0 is 0); others in the shortest form that reads
// back, with a digit after the point, and in exponent form below 0.001 or from 10^7 up. A value
// that is not finite has no JSON form: it is written as null.
char* formatDouble(double d, char* out)
{
    if (!std::isfinite(d)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    // Integral values past the 64-bit range keep their value in exponent form; truncating
    // them to an integer would write a different number.
    if (std::trunc(d) == d && std::fabs(d) < 0x1p63)
        return std::to_chars(out, out + 32, toInt64(d)).ptr;

    char text[40];
    const char* textEnd =
        std::to_chars(text, text + sizeof text, d, std::chars_format::scientific).ptr;
    // text is [-]D[.DDD]e(+|-)XX
    const char* p = text;
    if (*p == '-')
        *out++ = *p++;
    char digits[24];
    int count = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), textEnd, exponent);

    const double magnitude = std::fabs(d);
    if (magnitude >= 1e-3 && magnitude < 1e7) {
        if (exponent >= 0) {
            const int integerDigits = exponent + 1;
            for (int i = 0; i < integerDigits; ++i)
                *out++ = i < count ? digits[i] : '0';
            *out++ = '.';
            if (count > integerDigits) {
                for (int i = integerDigits; i < count; ++i)
                    *out++ = digits[i];
            } else {
                *out++ = '0';
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                *out++ = '0';
            for (int i = 0; i < count; ++i)
                *out++ = digits[i];
        }
        return out;
    }
    *out++ = digits[0];
    *out++ = '.';
    if (count > 1) {
        for (int i = 1; i < count; ++i)
            *out++ = digits[i];
    } else {
        *out++ = '0';
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, exponent).ptr;
}

// What follows a backslash for the ASCII characters that are escaped; 'u' for \u00XX.
constexpr auto escapeTable = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    return table;
}();

// \u and four lowercase hexadecimal digits.
template <class Unit> inline Unit* writeUnicodeEscape(char16_t c, Unit* w)
{
    constexpr char hex[] = "0123456789abcdef";
    *w++ = '\\';
    *w++ = 'u';
    *w++ = Unit(hex[c >> 12]);
    *w++ = Unit(hex[(c >> 8) & 0xF]);
    *w++ = Unit(hex[(c >> 4) & 0xF]);
    *w++ = Unit(hex[c & 0xF]);
    return w;
}

// An ASCII character that escapeTable marks.
template <class Unit> inline Unit* writeEscape(char16_t c, Unit* w)
{
    const char e = escapeTable[c];
    if (e == 'u')
        return writeUnicodeEscape(c, w);
    *w++ = '\\';
    *w++ = Unit(e);
    return w;
}

// A surrogate is written as it is only as half of a pair. Alone it is no character: UTF-8
// cannot carry it (QString::toUtf8 would make it '?', so two keys could become one), so it
// is written as its \u escape, which reads back as the same unit.
inline bool pairedSurrogate(const char16_t* p, const char16_t* e)
{
    return QChar::isHighSurrogate(p[0]) && e - p > 1 && QChar::isLowSurrogate(p[1]);
}

// A growing buffer of Unit inside the Text that is finally handed out.
template <class Text, class UnitType> class Sink
{
public:
    using Unit = UnitType;

    Sink()
    {
        text_.resize(256);
        base_ = reinterpret_cast<Unit*>(text_.data());
        capacity_ = 256;
    }

    // Room for n more units; write through the pointer, then commit its end.
    Unit* reserve(size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return base_ + size_;
    }
    void commit(Unit* end) { size_ = size_t(end - base_); }
    void put(char c)
    {
        *reserve(1) = Unit(c);
        ++size_;
    }
    void append(const char* s, size_t n)
    {
        Unit* w = reserve(n);
        if constexpr (sizeof(Unit) == 1) {
            std::memcpy(w, s, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                w[i] = Unit(s[i]);
        }
        size_ += n;
    }

    Text take()
    {
        text_.truncate(qsizetype(size_));
        return std::move(text_);
    }

private:
    Text text_;
    Unit* base_;
    size_t size_ = 0;
    size_t capacity_;

    void grow(size_t n)
    {
        capacity_ = std::max(capacity_ * 2, size_ + n);
        text_.resize(qsizetype(capacity_));
        base_ = reinterpret_cast<Unit*>(text_.data());
    }
};

using Utf16Sink = Sink<QString, char16_t>;
using Utf8Sink = Sink<QByteArray, char>;

#if defined(__SSE2__)
// Lanes of v that need a look of their own: controls, quote, backslash and surrogates.
inline __m128i specialLanes(__m128i v)
{
    const __m128i control = _mm_subs_epu16(_mm_set1_epi16(0x20), v);
    const __m128i quote = _mm_cmpeq_epi16(v, _mm_set1_epi16('"'));
    const __m128i backslash = _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'));
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))),
                                              _mm_set1_epi16(short(0xD800)));
    return _mm_or_si128(_mm_or_si128(control, surrogate), _mm_or_si128(quote, backslash));
}

inline bool noLanes(__m128i lanes)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi16(lanes, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// The body of a string, escaped per UTF-16 unit; w has room for 6 units per input unit.
char16_t* writeBody(const char16_t* p, const char16_t* e, char16_t* w)
{
    while (p < e) {
#if defined(__SSE2__)
        while (e - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (!noLanes(specialLanes(v)))
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
            p += 8;
            w += 8;
        }
        if (p == e)
            break;
#endif
        const char16_t c = *p;
        if (c < 0x80 && escapeTable[c] != 0) {
            w = writeEscape(c, w);
            ++p;
        } else if (!QChar::isSurrogate(c)) {
            *w++ = c;
            ++p;
        } else if (pairedSurrogate(p, e)) {
            *w++ = p[0];
            *w++ = p[1];
            p += 2;
        } else {
            w = writeUnicodeEscape(c, w);
            ++p;
        }
    }
    return w;
}

// The same into UTF-8, so that it equals QString::toUtf8 of the other; w has room for 6
// bytes per unit.
char* writeBody(const char16_t* p, const char16_t* e, char* w)
{
    while (p < e) {
#if defined(__SSE2__)
        if (e - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i special = specialLanes(v);
            const __m128i wide = _mm_subs_epu16(v, _mm_set1_epi16(0x7F));
            if (noLanes(_mm_or_si128(special, wide))) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(v, v));
                p += 8;
                w += 8;
                continue;
            }
            // ASCII and two-byte characters (Arabic): each lane as the byte pair it becomes,
            // stored two bytes at a time and advanced by its length.
            if (noLanes(_mm_or_si128(special, _mm_subs_epu16(v, _mm_set1_epi16(0x7FF))))) {
                const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
                const __m128i cont =
                    _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
                const __m128i two = _mm_or_si128(lead, _mm_slli_epi16(cont, 8));
                const __m128i ascii = _mm_cmpeq_epi16(wide, _mm_setzero_si128());
                const __m128i pairs =
                    _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, two));
                alignas(16) uint16_t bytes[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pairs);
                const unsigned asciiMask =
                    unsigned(_mm_movemask_epi8(_mm_packs_epi16(ascii, _mm_setzero_si128())));
                for (int i = 0; i < 8; ++i) {
                    std::memcpy(w, &bytes[i], 2);
                    w += 2 - ((asciiMask >> i) & 1);
                }
                p += 8;
                continue;
            }
        }
#endif
        const char16_t c = *p;
        if (c < 0x80) {
            if (escapeTable[c] != 0)
                w = writeEscape(c, w);
            else
                *w++ = char(c);
            ++p;
        } else if (c < 0x800) {
            *w++ = char(0xC0 | (c >> 6));
            *w++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (!QChar::isSurrogate(c)) {
            *w++ = char(0xE0 | (c >> 12));
            *w++ = char(0x80 | ((c >> 6) & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (pairedSurrogate(p, e)) {
            const char32_t u = QChar::surrogateToUcs4(p[0], p[1]);
            *w++ = char(0xF0 | (u >> 18));
            *w++ = char(0x80 | ((u >> 12) & 0x3F));
            *w++ = char(0x80 | ((u >> 6) & 0x3F));
            *w++ = char(0x80 | (u & 0x3F));
            p += 2;
        } else {
            w = writeUnicodeEscape(c, w);
            ++p;
        }
    }
    return w;
}

template <class Sink> class Writer
{
public:
    explicit Writer(Sink& sink) : out_(sink) {}

    void value(const Value& v)
    {
        switch (v.kind()) {
        case Value::Kind::Null:
            out_.append("null", 4);
            break;
        case Value::Kind::Boolean:
            if (*v.booleanPtr())
                out_.append("true", 4);
            else
                out_.append("false", 5);
            break;
        case Value::Kind::Number:
            number(JsonWriter::number(v));
            break;
        case Value::Kind::Int32:
            integer(JsonWriter::int32(v));
            break;
        case Value::Kind::Int64:
            integer(JsonWriter::int64(v));
            break;
        case Value::Kind::String:
            string(*v.string());
            break;
        case Value::Kind::List: {
            const List& items = *v.listPtr();
            out_.put('[');
            for (size_t i = 0; i < items.size(); ++i) {
                if (i != 0)
                    out_.put(',');
                value(items[i]);
            }
            out_.put(']');
            break;
        }
        case Value::Kind::Object: {
            const auto& entries = v.object()->entries();
            out_.put('{');
            for (size_t i = 0; i < entries.size(); ++i) {
                if (i != 0)
                    out_.put(',');
                string(entries[i].first);
                out_.put(':');
                value(entries[i].second);
            }
            out_.put('}');
            break;
        }
        }
    }

private:
    Sink& out_;

    void integer(qint64 i)
    {
        uint64_t magnitude = uint64_t(i);
        auto* w = out_.reserve(24);
        if (i < 0) {
            *w++ = '-';
            magnitude = 0 - magnitude;
        }
        out_.commit(jsonnumber::writeDigits(magnitude, w));
    }

    void number(double d)
    {
        // Integral values within the 64-bit range, most numbers sent, are written as that
        // integer (so -0.0 is 0); -2^63 is in it, 2^63 is not. NaN fails the range test.
        if (d >= -0x1p63 && d < 0x1p63) {
            const auto i = qint64(d);
            if (double(i) == d) {
                integer(i);
                return;
            }
        }
        char text[32];
        out_.append(text, size_t(formatDouble(d, text) - text));
    }

    void string(const QString& s)
    {
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const char16_t* e = p + s.size();
        constexpr qsizetype piece = 4096;
        if (s.size() <= piece) {
            auto* w = out_.reserve(size_t(s.size()) * 6 + 2);
            *w++ = '"';
            w = writeBody(p, e, w);
            *w++ = '"';
            out_.commit(w);
            return;
        }
        out_.put('"');
        // Long strings go in pieces so that the worst case (six units each) stays small;
        // a piece never ends between the halves of a surrogate pair.
        while (p < e) {
            const char16_t* stop = e - p > piece ? p + piece : e;
            if (stop != e && QChar::isHighSurrogate(stop[-1]))
                ++stop;
            out_.commit(writeBody(p, stop, out_.reserve(size_t(stop - p) * 6)));
            p = stop;
        }
        out_.put('"');
    }
};

} // namespace

QString Json::write(const Value& v)
{
    Utf16Sink sink;
    Writer<Utf16Sink>(sink).value(v);
    return sink.take();
}

QByteArray Json::writeUtf8(const Value& v)
{
    Utf8Sink sink;
    Writer<Utf8Sink>(sink).value(v);
    return sink.take();
}

} // namespace velmora
