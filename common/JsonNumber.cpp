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

int digitCount(uint64_t v)
{
    int count = 1;
    for (uint64_t limit = 10; count < 20 && v >= limit; limit *= 10)
        ++count;
    return count;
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

char* writeDigits(uint64_t v, char* out)
{
    const int count = digitCount(v);
    char* w = out + count;
    while (v >= 100) {
        const size_t pair = size_t(v % 100) * 2;
        v /= 100;
        w -= 2;
        std::memcpy(w, &digitPairs[pair], 2);
    }
    if (v >= 10) {
        w -= 2;
        std::memcpy(w, &digitPairs[size_t(v) * 2], 2);
    } else {
        *--w = char('0' + v);
    }
    return out + count;
}

} // namespace velmora::jsonnumber
