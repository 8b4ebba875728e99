#pragma once

#include <QObject>

namespace velmora {

class Settings;

// Background music: wanted or not, and its level (vol_music). The player process itself
// arrives with the music content; until then start() and stop() only track the state.
class Music : public QObject
{
    Q_OBJECT
public:
    explicit Music(Settings& settings);

    bool enabled() const { return enabled_; }
    int level() const;
    void setLevel(int level);

    void start();
    void stop();
    bool toggle();
    bool running() const { return running_; }

private:
    Settings& settings_;
    bool enabled_ = true;
    bool running_ = false;
};

} // namespace velmora
