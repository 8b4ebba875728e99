#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// The background loop chosen by the current screen's title. The loops arrive with the sound
// content; until then it only remembers what should be playing.
class Ambience : public QObject
{
    Q_OBJECT
public:
    Ambience() = default;

    // Loops name (quiet on game screens); the empty name stops the loop.
    void play(const QString& name, bool quiet);
    void stop();

    QString current() const { return current_; }
    bool quiet() const { return quiet_; }

signals:
    void changed(const QString& name, bool quiet);

private:
    QString current_;
    bool quiet_ = false;
};

} // namespace velmora
