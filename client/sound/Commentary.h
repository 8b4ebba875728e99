#pragma once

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

    // `speak` says a text and records it in the history; `logOnly` only records it.
    Commentary(Clips& clips, Speak speak, Speak logOnly);

    void say(const QString& text, bool critical = false);
    void prewarm(const QStringList& lines);

private:
    Clips& clips_;
    Speak speak_;
    Speak logOnly_;
};

} // namespace velmora
