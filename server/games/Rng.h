// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <utility>

namespace velmora::server {

// The games' random source: xoshiro256** seeded through splitmix64. Written out here rather
// than taken from <random>, whose distributions differ between standard libraries, so a
// seed deals the same cards on every build.
class Rng
{
public:
    explicit Rng(quint64 seed = 0);

    quint64 next();
    // A number in [0, n); 0 when n is 0.
    quint64 below(quint64 n);

    template <typename List> void shuffle(List& list)
    {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            std::swap(list[i], list[qsizetype(below(quint64(i) + 1))]);
    }

private:
    quint64 s_[4];
};

// Mixes a few numbers into one well spread value (splitmix64's finaliser), for choices that
// must follow from a position alone.
quint64 mix(quint64 a, quint64 b = 0, quint64 c = 0);

} // namespace velmora::server
