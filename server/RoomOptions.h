// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QString>

namespace velmora::server {

// The game options a room carries: which keys each game has, their defaults and the values a
// host may choose.
namespace roomOptions {

// Every option of the game with its default, the game's own first, then pass, botSpeed, timer.
J defaults(const QString& game);

// Whether `value` may be stored under `key` for this game; *stored is the value as kept
// (numbers as integers).
bool allowed(const QString& game, const QString& key, const Value& value, Value* stored);

} // namespace roomOptions

} // namespace velmora::server
