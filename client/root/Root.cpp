#include "root/Root.h"

#include "app/App.h"
#include "app/Cats.h"
#include "app/Hooks.h"
#include "app/WindowKeys.h"
#include "base/Settings.h"
#include "games/Games.h"
#include "net/Net.h"
#include "platform/Browser.h"
#include "platform/MusicPlayerCommand.h"
#include "root/ScreenFactory.h"
#include "root/VoiceLink.h"
#include "sound/Ambience.h"
#include "sound/AudioEngine.h"
#include "sound/Clips.h"
#include "sound/Commentary.h"
#include "sound/Music.h"
#include "sound/Sfx.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QKeyEvent>

namespace velmora {

namespace {

// Where a platform store that only protects data (DPAPI) keeps the protected bytes: in the
// settings, under a key of their own, so "token" itself only ever holds an older client's
// value in clear.
SecretSlot settingsSlot(Settings& settings)
{
    // For example, "token" is kept under "token_protected". The returned functions hold the
    // settings by reference, so the settings must outlive the store that owns the slot; Root
    // declares them in that order.
    auto key = [](const QString& name) { return name + QStringLiteral("_protected"); };
    return {[&settings, key](const QString& name) { return settings.text(key(name)); },
            [&settings, key](const QString& name, const QString& text) {
                settings.setText(key(name), text);
            },
            [&settings, key](const QString& name) { settings.remove(key(name)); }};
}

} // namespace

// Members are initialised in the header's declaration order, whatever the order here, and many
// initialisers dereference earlier members, so reordering the header can break this. The lambdas
// naming ui_ or app_ must not be called until those exist.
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
                                                          : &music::commandFor,
                                     &music::volumeLineFor)),
      clips_(std::make_unique<Clips>(*audio_, options.clipsRoot)),
      commentary_(std::make_unique<Commentary>(
          *clips_, [this](const QString& text) { ui_->say(text); },
          [this](const QString& text) { ui_->logOnly(text); },
          [this](const QString& text) { ui_->say(text, false); })),
      net_(options.endpoints.isEmpty() ? std::make_unique<Net>(options.server, clock_.get())
                                       : std::make_unique<Net>(options.endpoints, *clock_)),
      ui_(std::make_unique<Ui>(UiHooks{[this](const QString& event) { sfx_->play(event); },
                                       [this](const Screen* previous, const Screen& shown) {
                                           // app_ is built last, so no screen may be shown during
                                           // construction.
                                           app_->onScreenShown(previous, shown);
                                       }})),
      browser_(std::make_unique<Browser>(std::move(options.linkOpener))),
      games_(std::make_unique<Games>(*this)),
      voiceChat_(
          std::make_unique<Voice>(*net_, *audio_, *clock_,
                                  VoiceHooks{[this](const QString& text) { ui_->say(text, false); },
                                             [this](const QString& text) { ui_->logOnly(text); },
                                             [this] {
                                                 // Outside a room the voice chat gets an empty id.
                                                 const auto& room = app_->roomRecord();
                                                 return room ? room->id : QString();
                                             },
                                             std::move(options.voiceMic)})),
      voice_(std::make_unique<VoiceLink>(*voiceChat_)),
      sharing_(std::make_unique<NoAudioSharing>()), app_(std::make_unique<App>(*this))
{
    // Made here and not in the list above because it needs ui_, which is declared after it.
    cats_ = std::make_unique<Cats>(*settings_, *ui_, *sfx_);
    // One music level for both layers: the ambience takes a new one at once.
    QObject::connect(music_.get(), &Music::levelChanged, ambience_.get(), &Ambience::setLevel);
    app_->attach(*games_, *voice_, *sharing_);
    if (!options.giftBase.isEmpty())
        app_->setGiftBase(options.giftBase);
}

// The keys and the window go first: they hold actions that reach the other modules.
Root::~Root()
{
    // Destroying the filter object also removes it from the application, so no key event reaches
    // it while the window is torn down.
    keys_.reset();
    ui_.reset();
}

// Needs a living QApplication, as the filter is installed on it and sees events for objects
// throughout the application. The real-time hook answers true when a game took the key, and false
// for a null event.
void Root::initWindow()
{
    ui_->init();
    keys_ = std::make_unique<WindowKeys>(*this);
    ui_->setRealtimeKeyHook([this](QKeyEvent* event) { return event && games_->takeKey(*event); });
    qApp->installEventFilter(keys_.get());
}

std::shared_ptr<Screen> Root::makeScreen(ScreenId id)
{
    // Qualified because the plain name would find this member, which hides the free function.
    return velmora::makeScreen(*this, id);
}

} // namespace velmora
