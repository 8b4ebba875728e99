// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

namespace velmora {

// An integer setting: its key, its default and the values it may take. A stored value outside
// the range (a hand-edited file) is brought into it, or read as the default.
struct LevelKey
{
    enum class OutOfRange { clamp, fallback };
    QStringView name;
    int fallback;
    int min;
    int max;
    OutOfRange outOfRange = OutOfRange::clamp;

    int bounded(int value) const
    {
        if (value >= min && value <= max)
            return value;
        if (outOfRange == OutOfRange::fallback)
            return fallback;
        return value < min ? min : max;
    }
};

struct FlagKey
{
    QStringView name;
    bool fallback;
};

struct TextKey
{
    QStringView name;
};

// How one category of announcements reaches the player.
enum class AnnounceMode { speechAndSound = 0, speechOnly = 1, soundOnly = 2, silent = 3 };

// Every key of the settings node, in one place.
namespace setting {
// The sign-in token, as an older client kept it in clear; read once, then stored protected.
inline constexpr TextKey token{u"token"};
inline constexpr LevelKey volUi{u"vol_ui", 10, 0, 10};
inline constexpr LevelKey volGame{u"vol_game", 10, 0, 10};
inline constexpr LevelKey volAlert{u"vol_alert", 10, 0, 10};
// Music and ambience follow one level.
inline constexpr LevelKey volMusic{u"vol_music", 5, 0, 10};
// Joins voice on entering a room.
inline constexpr FlagKey autoVoice{u"autovoice", false};
// Warns the player one turn before theirs.
inline constexpr FlagKey nextAlert{u"next_alert", true};

// The mode of one announcement category, under "cat_" and the category's name.
constexpr LevelKey category(QStringView key)
{
    return {key, int(AnnounceMode::speechAndSound), int(AnnounceMode::speechAndSound),
            int(AnnounceMode::silent), LevelKey::OutOfRange::fallback};
}
} // namespace setting

} // namespace velmora
