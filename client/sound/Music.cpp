#include "sound/Music.h"

#include "core/Settings.h"

#include <algorithm>

namespace velmora {

Music::Music(Settings& settings) : settings_(settings) {}

int Music::level() const
{
    return std::clamp(settings_.integer(QStringLiteral("vol_music"), 5), 0, 10);
}

void Music::setLevel(int level)
{
    settings_.setInteger(QStringLiteral("vol_music"), level);
    if (running_) {
        stop();
        start();
    }
}

void Music::start()
{
    // There is no player process to start on this build yet.
    if (!enabled_ || running_)
        return;
}

void Music::stop()
{
    running_ = false;
}

bool Music::toggle()
{
    enabled_ = !enabled_;
    if (enabled_)
        start();
    else
        stop();
    return enabled_;
}

} // namespace velmora
