#include "sound/Commentary.h"

#include "sound/Clips.h"

namespace velmora {

Commentary::Commentary(Clips& clips, Speak speak, Speak logOnly)
    : clips_(clips), speak_(std::move(speak)), logOnly_(std::move(logOnly))
{}

void Commentary::say(const QString& text, bool critical)
{
    // The recording speaks the line; the history still gets its text.
    if (clips_.play(text, critical)) {
        if (logOnly_)
            logOnly_(text);
    } else if (speak_) {
        speak_(text);
    }
}

void Commentary::prewarm(const QStringList& lines)
{
    clips_.prewarm(lines);
}

} // namespace velmora
