#include "common/JsonNumber.h"

#include <array>
#include <bit>
#include <cstring>

namespace velmora::jsonnumber {
namespace {

// ----- Powers of five

// 5^q for every q a decimal with up to 19 digits may need on its way to a normal double, as
// m * 2^e with 2^127 <= m < 2^128 and m <= 5^q / 2^e < m + 1: the truncation of the exact
// value to 128 bits. Exact (nothing dropped) from 5^0 to 5^55.
struct FivePowers
{
    static constexpr int lowest = -342;
    static constexpr int highest = 308;
    static constexpr int count = highest - lowest + 1;
    uint64_t high[count];
    uint64_t low[count];
    int16_t exponent[count];
    bool exact[count];
};

// Takes the top 128 bits of a number held in 32-bit words (least significant first) that
// stands for value * 2^scale.
constexpr void storeTop(FivePowers& table, int q, const uint32_t* words, int used, int scale)
{
    const int length = used * 32 - std::countl_zero(words[used - 1]);
    const auto bit = [&](int at) -> uint64_t {
        return at >= 0 ? (words[at / 32] >> (at % 32)) & 1 : 0;
    };
    uint64_t high = 0;
    uint64_t low = 0;
    for (int i = 1; i <= 128; ++i) {
        high = high << 1 | low >> 63;
        low = low << 1 | bit(length - i);
    }
    bool dropped = false;
    for (int at = length - 129; at >= 0 && !dropped; --at)
        dropped = bit(at) != 0;
    const int at = q - FivePowers::lowest;
    table.high[at] = high;
    table.low[at] = low;
    table.exponent[at] = int16_t(length - 128 + scale);
    table.exact[at] = !dropped && scale == 0;
}

constexpr FivePowers makeFivePowers()
{
    FivePowers table{};
    // 5^q exactly, multiplied by five at each step; 5^308 < 2^716 fits 23 words.
    uint32_t power[23] = {1};
    int used = 1;
    for (int q = 0; q <= FivePowers::highest; ++q) {
        storeTop(table, q, power, used, 0);
        uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const uint64_t v = uint64_t(power[i]) * 5 + carry;
            power[i] = uint32_t(v);
            carry = v >> 32;
        }
        if (carry != 0 && used < 23)
            power[used++] = uint32_t(carry);
    }
    // floor(2^1216 / 5^n), divided by five at each step: floor(floor(x / a) / b) is
    // floor(x / ab), and 5^342 < 2^795 leaves more than 128 bits. The truncation to 128 bits
    // of a floor stays below the exact value by less than one unit.
    constexpr int words = 39;
    uint32_t reciprocal[words] = {};
    reciprocal[words - 1] = 1;
    used = words;
    for (int n = 1; n <= -FivePowers::lowest; ++n) {
        uint64_t remainder = 0;
        for (int i = used - 1; i >= 0; --i) {
            const uint64_t current = remainder << 32 | reciprocal[i];
            reciprocal[i] = uint32_t(current / 5);
            remainder = current % 5;
        }
        while (reciprocal[used - 1] == 0)
            --used;
        storeTop(table, -n, reciprocal, used, -(words - 1) * 32);
    }
    return table;
}

constexpr FivePowers fivePowers = makeFivePowers();

static_assert(fivePowers.exact[55 - FivePowers::lowest] &&
              !fivePowers.exact[56 - FivePowers::lowest]);
static_assert(fivePowers.high[0 - FivePowers::lowest] == uint64_t(1) << 63);

// Two decimal digits at a time.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// The same pairs as two UTF-16 units each, the first in the low half (so first in memory).
static_assert(std::endian::native == std::endian::little);
constexpr std::array<uint32_t, 100> widePairs = [] {
    std::array<uint32_t, 100> pairs{};
    for (size_t i = 0; i < 100; ++i)
        pairs[i] = uint32_t(digitPairs[2 * i]) | uint32_t(digitPairs[2 * i + 1]) << 16;
    return pairs;
}();

[[gnu::always_inline]] inline void writePair(char* out, uint32_t twoDigits)
{
    std::memcpy(out, &digitPairs[size_t(twoDigits) * 2], 2);
}

[[gnu::always_inline]] inline void writePair(char16_t* out, uint32_t twoDigits)
{
    std::memcpy(out, &widePairs[twoDigits], 4);
}

// Exactly eight digits, leading zeros and all, for v < 10^8. The four pairs do not wait on
// each other.
template <class Unit> [[gnu::always_inline]] inline void writeEight(uint32_t v, Unit* out)
{
    const uint32_t high = v / 10000;
    const uint32_t low = v % 10000;
    writePair(out, high / 100);
    writePair(out + 2, high % 100);
    writePair(out + 4, low / 100);
    writePair(out + 6, low % 100);
}

// The digits of v < 10^8 without leading zeros.
template <class Unit> [[gnu::always_inline]] inline Unit* writeShort(uint32_t v, Unit* out)
{
    static constexpr uint32_t powers[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    // The bit length times log10(2), rounded down, is the digit count or one less.
    const int estimate = (32 - std::countl_zero(v | 1)) * 1233 >> 12;
    const int count = estimate + (v >= powers[estimate] ? 1 : 0) + (v == 0 ? 1 : 0);
    Unit* w = out + count;
    while (v >= 100) {
        w -= 2;
        writePair(w, v % 100);
        v /= 100;
    }
    if (v >= 10) {
        writePair(w - 2, v);
    } else {
        w[-1] = Unit('0' + v);
    }
    return out + count;
}

} // namespace

// The product of w (shifted to fill 64 bits) and the 128-bit power is a 192-bit number X whose
// top 53 bits are the mantissa. The exact product lies in [X, X + 2^64), the error of the
// truncated power times w; only when X's bits below the mantissa sit just under the halfway
// mark can that error change the rounding.
bool decimalToDouble(uint64_t w, int q, bool negative, double& out)
{
    if (q < FivePowers::lowest || q > FivePowers::highest || w == 0)
        return false;
    using U128 = unsigned __int128;
    const int at = q - FivePowers::lowest;
    const int shift = std::countl_zero(w);
    const uint64_t normalized = w << shift;
    const U128 upper = U128(normalized) * fivePowers.high[at];
    const U128 lower = U128(normalized) * fivePowers.low[at];
    const uint64_t x0 = uint64_t(lower);
    const U128 middle = U128(uint64_t(upper)) + (lower >> 64);
    const uint64_t x1 = uint64_t(middle);
    const uint64_t x2 = uint64_t(upper >> 64) + uint64_t(middle >> 64);

    // X is at least 2^190: its top bit is bit 63 or bit 62 of x2.
    const int below = 10 + int(x2 >> 63);
    uint64_t mantissa = x2 >> below;
    const uint64_t rest = x2 & ((uint64_t(1) << below) - 1);
    const uint64_t half = uint64_t(1) << (below - 1);
    bool up;
    if (fivePowers.exact[at]) {
        up = rest > half || (rest == half && ((x1 | x0) != 0 || (mantissa & 1) != 0));
    } else {
        // Within 2^64 under halfway the exact value may lie on either side. At halfway or
        // above it is past halfway, since the truncated power is strictly below the exact one.
        if (rest == half - 1 && x1 == ~uint64_t(0) && x0 != 0)
            return false;
        up = rest >= half;
    }
    if (up)
        ++mantissa;
    int exponent = below + 128 + fivePowers.exponent[at] + q - shift;
    if (mantissa == uint64_t(1) << 53) {
        mantissa >>= 1;
        ++exponent;
    }
    const int biased = exponent + 52 + 1023;
    if (biased < 1 || biased > 2046)
        return false;
    const uint64_t bits =
        uint64_t(negative) << 63 | uint64_t(biased) << 52 | (mantissa & ((uint64_t(1) << 52) - 1));
    out = std::bit_cast<double>(bits);
    return true;
}

namespace {

template <class Unit> Unit* digitsOf(uint64_t v, Unit* out)
{
    constexpr uint64_t e8 = 100000000;
    if (v < e8)
        return writeShort(uint32_t(v), out);
    if (v < e8 * e8) {
        out = writeShort(uint32_t(v / e8), out);
        writeEight(uint32_t(v % e8), out);
        return out + 8;
    }
    const uint64_t rest = v % (e8 * e8);
    out = writeShort(uint32_t(v / (e8 * e8)), out);
    writeEight(uint32_t(rest / e8), out);
    writeEight(uint32_t(rest % e8), out + 8);
    return out + 16;
}

} // namespace

char* writeDigits(uint64_t v, char* out)
{
    return digitsOf(v, out);
}

char16_t* writeDigits(uint64_t v, char16_t* out)
{
    return digitsOf(v, out);
}

} // namespace velmora::jsonnumber
