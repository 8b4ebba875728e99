// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace velmora {

// Every volume is a level from 0 to 10. Level L above 0 is 20·log10(L/10) dB (10 is 0 dB);
// a loop held at level 0 sounds at -80 dB.
constexpr double silentDb = -80.0;

inline double levelToDb(int level)
{
    return level > 0 ? 20.0 * std::log10(level / 10.0) : silentDb;
}

inline float dbToLinear(double db)
{
    return float(std::pow(10.0, db / 20.0));
}

} // namespace velmora
