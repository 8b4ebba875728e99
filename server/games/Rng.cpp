// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Rng.h"

namespace velmora::server {

namespace {

// Steps `x` in place, so repeated calls on one variable give successive values.
quint64 splitmix(quint64& x)
{
    quint64 z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

quint64 rotl(quint64 x, int k)
{
    return (x << k) | (x >> (64 - k));
}

} // namespace

Rng::Rng(quint64 seed)
{
    // Four successive outputs come from four different inputs, so the state cannot be all zeros,
    // which the generator could never leave, even for seed 0.
    for (quint64& s : s_)
        s = splitmix(seed);
}

quint64 Rng::next()
{
    const quint64 result = rotl(s_[1] * 5, 7) * 9;
    const quint64 t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

quint64 Rng::below(quint64 n)
{
    if (n == 0)
        return 0;
    // Rejection keeps every value equally likely: draws in the short last stretch are redone.
    const quint64 limit = ~quint64(0) - (~quint64(0) % n);
    quint64 x = next();
    while (x >= limit)
        x = next();
    return x % n;
}

quint64 mix(quint64 a, quint64 b, quint64 c)
{
    // The rotations keep equal or swapped small numbers from cancelling: without them mix(5, 5)
    // would start from the same 0 as mix(7, 7).
    quint64 x = a ^ rotl(b, 21) ^ rotl(c, 42);
    return splitmix(x);
}

} // namespace velmora::server
