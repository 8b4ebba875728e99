#include "sound/Ambience.h"

namespace velmora {

void Ambience::play(const QString& name, bool quiet)
{
    if (name.isEmpty()) {
        stop();
        return;
    }
    if (name == current_)
        return; // the same loop keeps playing across screens
    current_ = name;
    quiet_ = quiet;
    emit changed(current_, quiet_);
}

void Ambience::stop()
{
    if (current_.isEmpty())
        return;
    current_.clear();
    quiet_ = false;
    emit changed(current_, quiet_);
}

} // namespace velmora
