#pragma once

#include "app/AppModules.h"
#include "common/Clock.h"
#include "platform/SecretStore.h"
#include "sound/AudioBackend.h"
#include "sound/Music.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QUrl;

namespace velmora {

class App;
class AudioEngine;
class AudioSharing;
class Games;
class VoiceChat;
class Voice;
class VoiceMic;
class WindowKeys;
class Browser;
class Ambience;
class Cats;
class Clips;
class Commentary;
class Music;
class Net;
class Settings;
class Sfx;
class Ui;

struct RootOptions
{
    // An ini file for the settings node; empty means the platform's per-user store.
    QString settingsPath;
    // Where the sound index and recordings are read from (":/sounds/" in the archive).
    QString soundsRoot = QStringLiteral(":/sounds/");
    // Where the speech clips and their index are read from.
    QString clipsRoot = QStringLiteral(":/clips/");
    // The music folder (the --music start-up property, or music/ beside the archives' folder).
    QString musicDir;
    // The music player's command; empty means this platform's player.
    Music::CommandFor musicCommand;
    // Stands in for the audio device (tests); null means the real default output.
    std::unique_ptr<AudioBackend> audioBackend;
    // The --server start-up property.
    QString server;
    // The --gift-base start-up property: the gift-link page instead of the built-in one.
    QString giftBase;
    // When not empty, exactly these server endpoints instead of the start-up and built-in ones.
    QStringList endpoints;
    // Time and delayed calls for every module; null means real time.
    std::unique_ptr<Clock> clock;
    // Stands in for the system's web browser (tests); empty means the real one.
    std::function<bool(const QUrl&)> linkOpener;
    // Protected storage for the sign-in token; null means the platform's.
    std::unique_ptr<SecretStore> secretStore;
    // Makes the voice chat's capture line (tests); empty means the default input device.
    std::function<std::unique_ptr<VoiceMic>()> voiceMic;
};

// Builds every module once and wires them; modules reach each other through it.
// A test makes a fresh one per case.
class Root final : public AppModules
{
public:
    explicit Root(RootOptions options = {});
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Builds the window and installs the window-wide keys. Called once, before the controller
    // starts.
    void initWindow();

    Clock& clock() override { return *clock_; }
    Settings& settings() override { return *settings_; }
    SecretStore& secrets() override { return *secrets_; }
    AudioEngine& audio() { return *audio_; }
    Sfx& sfx() override { return *sfx_; }
    Ambience& ambience() override { return *ambience_; }
    Music& music() override { return *music_; }
    Clips& clips() { return *clips_; }
    Commentary& commentary() { return *commentary_; }
    Net& net() override { return *net_; }
    Cats& cats() override { return *cats_; }
    Ui& ui() override { return *ui_; }
    App& app() override { return *app_; }
    Browser& browser() override { return *browser_; }
    Games& games() { return *games_; }
    Voice& voice() { return *voiceChat_; }
    std::shared_ptr<Screen> makeScreen(ScreenId id) override;

private:
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<Sfx> sfx_;
    std::unique_ptr<Ambience> ambience_;
    std::unique_ptr<Music> music_;
    std::unique_ptr<Clips> clips_;
    std::unique_ptr<Commentary> commentary_;
    std::unique_ptr<Net> net_;
    std::unique_ptr<Cats> cats_;
    std::unique_ptr<Ui> ui_;
    std::unique_ptr<Browser> browser_;
    std::unique_ptr<Games> games_;
    std::unique_ptr<Voice> voiceChat_;
    std::unique_ptr<VoiceChat> voice_;
    // The modules still to come, as their do-nothing stand-ins.
    std::unique_ptr<AudioSharing> sharing_;
    std::unique_ptr<App> app_;
    std::unique_ptr<WindowKeys> keys_;
};

} // namespace velmora
