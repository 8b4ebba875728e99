// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Commentary.h"

#include "sound/Clips.h"

namespace velmora {

Commentary::Commentary(Clips& clips, Speak speak, Speak logOnly, Speak speakOnly)
    : clips_(clips), speak_(std::move(speak)), logOnly_(std::move(logOnly)),
      speakOnly_(std::move(speakOnly))
{
    clips_.setUndelivered([this](const QString& text) {
        QMetaObject::invokeMethod(
            &context_,
            [this, text] {
                // The history already holds the line; without a way to say it unrecorded, a
                // second entry is better than silence.
                if (speakOnly_)
                    speakOnly_(text);
                else if (speak_)
                    speak_(text);
            },
            Qt::QueuedConnection);
    });
}

Commentary::~Commentary()
{
    clips_.setUndelivered({});
}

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
