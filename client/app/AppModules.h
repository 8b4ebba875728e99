// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ScreenId.h"

#include <memory>

namespace velmora {

class Ambience;
class App;
class Browser;
class Cats;
class Clock;
class Music;
class Net;
class Screen;
class SecretStore;
class Settings;
class Sfx;
class Ui;

// The modules the application layer reaches: the controller, the window commands and every
// screen. The composition root builds each once and implements this.
class AppModules
{
public:
    virtual Clock& clock() = 0;
    virtual Settings& settings() = 0;
    virtual SecretStore& secrets() = 0;
    virtual Sfx& sfx() = 0;
    virtual Ambience& ambience() = 0;
    virtual Music& music() = 0;
    virtual Net& net() = 0;
    virtual Cats& cats() = 0;
    virtual Ui& ui() = 0;
    virtual App& app() = 0;
    virtual Browser& browser() = 0;
    // A new screen of this identity, made as it is shown.
    virtual std::shared_ptr<Screen> makeScreen(ScreenId id) = 0;

protected:
    ~AppModules() = default;
};

} // namespace velmora
