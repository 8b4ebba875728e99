#include "root/Root.h"

#include "app/App.h"
#include "net/Net.h"
#include "base/Settings.h"
#include "platform/Browser.h"
#include "platform/MusicPlayerCommand.h"
#include "app/Cats.h"
#include "ui/Ui.h"
#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/Commentary.h"
#include "sound/Music.h"
#include "sound/Sfx.h"

namespace velmora {

namespace {

// Where a platform store that only protects data (DPAPI) keeps the protected bytes: in the
// settings, under a key of their own, so "token" itself only ever holds an older client's
// value in clear.
SecretSlot settingsSlot(Settings& settings)
{
    auto key = [](const QString& name) { return name + QStringLiteral("_protected"); };
    return {[&settings, key](const QString& name) { return settings.text(key(name)); },
            [&settings, key](const QString& name, const QString& text) {
                settings.setText(key(name), text);
            },
            [&settings, key](const QString& name) { settings.remove(key(name)); }};
}

} // namespace

Root::Root(RootOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_unique<RealClock>()),
      settings_(options.settingsPath.isEmpty() ? std::make_unique<Settings>()
                                               : std::make_unique<Settings>(options.settingsPath)),
      secrets_(options.secretStore ? std::move(options.secretStore)
                                   : makePlatformSecretStore(settingsSlot(*settings_))),
      audio_(std::make_unique<AudioEngine>(std::move(options.audioBackend))),
      sfx_(std::make_unique<Sfx>(*settings_, *audio_, options.soundsRoot)),
      ambience_(std::make_unique<Ambience>(*settings_, *audio_, options.soundsRoot)),
      music_(std::make_unique<Music>(*settings_, options.musicDir,
                                     options.musicCommand ? std::move(options.musicCommand)
                                                          : &music::commandFor)),
      clips_(std::make_unique<Clips>(*audio_, options.clipsRoot)),
      commentary_(std::make_unique<Commentary>(
          *clips_, [this](const QString& text) { ui_->say(text); },
          [this](const QString& text) { ui_->logOnly(text); })),
      net_(options.endpoints.isEmpty() ? std::make_unique<Net>(options.server, clock_.get())
                                       : std::make_unique<Net>(options.endpoints, *clock_)),
      cats_(std::make_unique<Cats>(*this)), ui_(std::make_unique<Ui>(*this)),
      browser_(std::make_unique<Browser>(std::move(options.linkOpener))),
      app_(std::make_unique<App>(*this, *browser_))
{}

// The window goes first: its rows hold actions that reach the other modules.
Root::~Root()
{
    ui_.reset();
}

} // namespace velmora
