#pragma once

#include "core/Json.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velmora {

class Browser;
class Root;

// The controller: what the client knows of the player's world, and the operations several
// screens and keys share.
class App : public QObject
{
    Q_OBJECT
public:
    App(Root& root, Browser& browser);

    // Shows the first screen.
    void start();

    const std::optional<J>& room() const { return room_; }
    void setRoom(std::optional<J> room) { room_ = std::move(room); }
    bool streamPlaying() const { return streamPlaying_; }

    void toLobby();
    void whoAmI();
    void announcePlayers();
    void announceStatus();
    void toggleStream();

private:
    Root& root_;
    Browser& browser_;
    std::optional<J> room_;
    bool streamPlaying_ = false;
};

} // namespace velmora
