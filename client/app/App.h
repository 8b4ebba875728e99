#pragma once

#include "app/ConnectionNotices.h"
#include "app/ScreenId.h"
#include "app/TokenStore.h"
#include "common/Clock.h"
#include "common/ErrorTable.h"
#include "common/GameTable.h"
#include "common/Json.h"
#include "common/Records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AppModules;
class AudioSharing;
class GameDriver;
class Screen;
class VoiceChat;

// The controller: what the client knows of the signed-in player's world, the handling of
// every server message, and the operations several screens and keys share.
class App : public QObject
{
    Q_OBJECT
public:
    static inline const QString VERSION = QStringLiteral("1.3");
    static constexpr int BUILD = 23;
    // How long start-up waits for the protected token store before showing a screen anyway.
    static constexpr qint64 tokenReadLimitMs = 5'000;
    static constexpr qint64 updateCheckDelayMs = 500;
    // Said once a run when the sign-in token cannot be kept for the next start.
    static inline const QString unkeptTokenText = QStringLiteral(
        "لا يمكن تذكر جلستك على هذا الحاسوب، فستسجّل الدخول من جديد في المرة القادمة");

    explicit App(AppModules& modules);
    ~App() override;

    // Wires the connection, restores the sign-in and shows the first screen; then looks for
    // a newer client.
    void start();
    // Handles one server message, then hands it to the screen current at that moment.
    void dispatch(const J& m);

    void onRoom(const J& r);
    void toLobby();
    void logout();
    void saveToken();
    void whoAmI();
    void announcePlayers();
    void announceStatus();
    void toggleStream();
    void checkUpdate();
    static bool newer(const QString& a, const QString& b);

    // The modules the controller hands game states, voice and sharing to; the composition root
    // attaches them before anything runs.
    void attach(GameDriver& games, VoiceChat& voice, AudioSharing& sharing);

    // What a screen change means beyond the framework: the ambience of the new title, the
    // door when the room is entered or left, and no confirmation stays armed.
    void onScreenShown(const Screen* previous, const Screen& shown);
    // Pushes the message log or the quick menu.
    void showLog();
    void showQuick();
    // Whether the first press of the log's "clear" has been made.
    bool clearArmed = false;

    // The one two-press confirmation of costly and destructive actions. The first press of
    // `action` on `subject` arms it, redraws the screen (whose button then reads as a
    // confirmation) and speaks `warning`; a second press of the same action on the same
    // subject returns true. A press made by Enter in a text field only arms, so typing and
    // pressing Enter twice never confirms. It disarms on every screen change, on leaving the
    // room, on entering another one, and when the player edits the text of `field`.
    bool confirmed(const QString& action, const QString& subject, const QString& warning,
                   const QString& field = {});
    bool armed(const QString& action, const QString& subject) const;
    // The subject the action is armed on; empty when it is not armed.
    QString armedSubject(const QString& action) const;
    void disarm();

    // Sends a request whose success is spoken only once the server has answered: false, with
    // the network error spoken, when there is no connection to take it.
    bool sendOnline(const QString& type, const J& fields = {});
    // The host's start of a game: "بدأت اللعبة" is spoken when the room record says it began.
    bool startGame();
    // Saving a table: "حفظت طاولة {name}" is spoken when the server's list of tables arrives.
    bool saveTable(const QString& name, const QString& game, int max, bool isPrivate);

    // State from the server's messages.
    const std::optional<J>& room() const { return room_; }
    // The same record, read once when it arrived.
    const std::optional<RoomRecord>& roomRecord() const { return roomRecord_; }
    void setRoom(std::optional<J> room);
    const std::optional<J>& state() const { return state_; }
    void setState(std::optional<J> state) { state_ = std::move(state); }
    const List& rooms() const { return rooms_; }
    const List& friendList() const { return friendList_; }
    const List& friendIn() const { return friendIn_; }
    const List& friendOut() const { return friendOut_; }
    const List& inbox() const { return inbox_; }
    const List& announcements() const { return announcements_; }
    const List& adminUsers() const { return adminUsers_; }
    const J& statsTotals() const { return statsTotals_; }
    const List& statsGames() const { return statsGames_; }
    const List& history() const { return history_; }
    const List& gifts() const { return gifts_; }
    const QStringList& clubPlan() const { return clubPlan_; }
    const List& tables() const { return tables_; }
    bool watching() const { return watching_; }
    // Whether the rooms held are the games running (true) or the open rooms: the watch flag
    // of the last "list" sent before they arrived, which they answer. The room list's rows
    // join or watch by it.
    bool roomsWatch() const { return roomsWatch_; }
    bool streamPlaying() const { return streamPlaying_; }
    bool autoVoiceDone() const { return autoVoiceDone_; }

    // The game driver, voice chat and audio sharing, for the rows that act on them.
    GameDriver& games() { return *games_; }
    VoiceChat& voice() { return *voice_; }
    AudioSharing& sharing() { return *sharing_; }

    // State the screens keep here, since screens hold none of their own. The pending offline
    // invitation is the confirmation armed on "invite_off" (armedSubject).
    bool tablePrivate = false;

    // The gift-link page: the build's address unless start-up names another web address
    // (an address that is not http or https is ignored).
    void setGiftBase(const QString& base);
    // The link that redeems `code` on that page, the code encoded as a query value.
    QString giftLink(const QString& code) const;
    bool watchMode = false;

private:
    void showFirstScreen(const QString& token, bool inClear);
    void onOpened();
    void onRefused(int status);
    void onClosed(const ConnectionLoss& loss);
    void replaceMe(const J& m);
    // Redraws the current screen when it is this one, keeping what the player is typing.
    void refreshIf(ScreenId id);
    // A redraw for a new record of the room: what is typed stays, and so does the focus on
    // the row it was on (the same field, the button with the same label), wherever rows above
    // it came or went; a row that is gone leaves the focus at the same position.
    void refreshKeepingRow();

    void say(const QString& text, bool record = true);
    void showUpdate(const QString& version);

    void onHello(const J& m);
    void onError(const J& m);
    void onInfo(const J& m);
    void onFriends(const J& m);
    void onFreq(const J& m);
    void onNotifs(const J& m);
    void onStats(const J& m);
    void onHistory(const J& m);
    void onPlayers(const J& m);
    void onClubsRank(const J& m);
    void onClub(const J& m);
    void onAdminUsers(const J& m);
    void onGifts(const J& m);
    void onGiftCreated(const J& m);
    void onInbox(const J& m);
    void onBannedList(const J& m);
    void onLeft();
    void onTables(const J& m);
    void onSent(const QString& text);
    void watchArmedField();
    void networkError();

    AppModules& m_;
    TokenStore tokens_;
    ConnectionNotices notices_;
    GameDriver* games_ = nullptr;
    VoiceChat* voice_ = nullptr;
    AudioSharing* sharing_ = nullptr;
    struct Armed
    {
        QString action;
        QString subject;
        QString field;
    };
    Armed armed_;
    // The field whose edits disarm the confirmation, once connected.
    QPointer<QObject> watchedField_;
    // Confirmations waiting for the server's answer.
    bool startPending_ = false;
    QString savePending_;
    bool listedWatch_ = false; // of the last "list" sent
    bool roomsWatch_ = false;

    std::optional<J> room_;
    std::optional<RoomRecord> roomRecord_;
    std::optional<J> state_;
    List rooms_;
    List friendList_;
    List friendIn_;
    List friendOut_;
    List inbox_;
    List announcements_;
    List adminUsers_;
    J statsTotals_;
    List statsGames_;
    List history_;
    List gifts_;
    QStringList clubPlan_;
    List tables_;
    bool watching_ = false;
    bool streamPlaying_ = false;
    bool autoVoiceDone_ = false;

    QString giftBase_;
    bool started_ = false;
    bool firstScreenShown_ = false;
    bool updateChecked_ = false;
    bool unkeptTold_ = false;
    Clock::Timer tokenReadLimit_;
    Clock::Timer updateDelay_;
};

} // namespace velmora
