// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

class Clips;

// The front games call for spoken commentary: a recording when there is one, otherwise the
// screen reader.
class Commentary
{
public:
    using Speak = std::function<void(const QString&)>;

    // `speak` says a text and records it in the history; `logOnly` only records it;
    // `speakOnly` says a text already recorded: a line whose recording could not be heard.
    Commentary(Clips& clips, Speak speak, Speak logOnly, Speak speakOnly = {});
    ~Commentary();
    Commentary(const Commentary&) = delete;
    Commentary& operator=(const Commentary&) = delete;

    void say(const QString& text, bool critical = false);
    void prewarm(const QStringList& lines);

private:
    Clips& clips_;
    Speak speak_;
    Speak logOnly_;
    Speak speakOnly_;
    // Lines that could not be heard come back from the worker; this brings them to the
    // thread that made the commentary.
    QObject context_;
};

} // namespace velmora
