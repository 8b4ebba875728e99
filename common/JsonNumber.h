#pragma once

// The number conversions of the JSON codec, apart so that they can be tested on their own.

#include <cstdint>

namespace velmora::jsonnumber {

// w * 10^q rounded to the nearest double (ties to even), negated when asked, for w != 0. False
// when the result would not be a normal double, or when it lies so close to halfway between
// two doubles that the 128-bit powers used here cannot tell which is nearer; the caller then
// converts the text in full. Both are rare: never for the 17 digits any double prints in.
bool decimalToDouble(uint64_t w, int q, bool negative, double& out);

// The decimal digits of v, without sign; room for 20 characters. Returns the end.
char* writeDigits(uint64_t v, char* out);
char16_t* writeDigits(uint64_t v, char16_t* out);

} // namespace velmora::jsonnumber
