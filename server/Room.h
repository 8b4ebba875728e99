// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RateLimit.h"
#include "games/GameSession.h"

#include "common/Clock.h"
#include "common/Json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace velmora::server {

class Hub;

// Who is in a room: a player at a seat, a bot, or a spectator.
struct Member
{
    qint64 account = 0; // 0 for a bot
    QString name;       // the account name, used in requests about the member
    QString shown;      // the display name, in chat lines and announcements
    bool voice = false;
    bool mic = false;
    bool allowed = false; // may speak while voice is restricted
    bool muted = false;   // voice muted by the host
    bool chatMuted = false;
    bool sitsOut = false;  // a player set to watch this round, seated again at its end
    bool watching = false; // came in as a spectator (gets `spectating`)
    int follows = -1;      // the seat a spectator follows, -1 for none
    QString botSpeed;      // a bot's own pace; empty follows the room's
    bool away = false;     // connection lost, place kept for a while

    bool bot() const { return account == 0; }
};

// One room of the lobby: its people, rights, options, chat, voice and the game at its table.
// It lives in the process where it was made; everything it tells its members goes through the
// hub, by account.
class Room
{
public:
    Room(Hub& hub, QString id, QString code, QString game, int seats, bool isPrivate);
    ~Room();

    const QString& id() const { return id_; }
    const QString& code() const { return code_; }
    const QString& game() const { return game_; }
    bool isPrivate() const { return private_; }
    bool started() const { return started_; }
    int seats() const { return seats_; }
    QString hostName() const;
    QStringList playerNames() const;
    bool empty() const;
    bool hasMember(qint64 account) const;
    bool bannedAccount(qint64 account) const { return banned_.contains(account); }
    bool isPlayer(qint64 account) const { return seatOf(account) >= 0; }
    const J& opts() const { return opts_; }
    void setOpts(const J& opts) { opts_ = opts; }

    // The room record as one member sees it (voiceMe is theirs).
    J record(qint64 viewer) const;
    // One entry of the room list.
    J summary() const;

    // Joining as a player or a spectator; "" or a refusal code.
    QString join(qint64 account, const QString& name, const QString& shown);
    QString spectate(qint64 account, const QString& name, const QString& shown);
    // Leaving for good (request, kick, ban, or a connection that did not come back).
    void leave(qint64 account);
    // The member's connection was lost / came back.
    void away(qint64 account);
    void back(qint64 account);
    // Sends the member what they need after (re)connecting: the record and the game.
    void resend(qint64 account);

    // A request of a member; "" when handled, else the refusal code.
    QString handle(qint64 account, const QString& type, const J& message);

    // Voice chunks of shared computer sound.
    struct Chunk
    {
        qint64 seq;
        qint64 sender;
        QString data; // base64
    };
    static constexpr int chunkHistory = 30;
    bool inVoice(qint64 account) const;
    bool canShare(qint64 account) const;
    void addChunk(qint64 account, const QByteArray& pcm);
    // Chunks after `after`, not the asker's own; `last` is the newest sequence number.
    QList<Chunk> chunksAfter(qint64 after, qint64 asker, qint64* last) const;

    // Player names changed elsewhere (a new display name).
    void renamed(qint64 account, const QString& shown);

private:
    Member* find(qint64 account);
    const Member* find(qint64 account) const;
    int seatOf(qint64 account) const;
    int seatNamed(const QString& name) const;
    Member* memberNamed(const QString& name);
    bool isHost(qint64 account) const { return account != 0 && account == host_; }
    bool isModerator(qint64 account) const { return isHost(account) || mods_.contains(account); }
    bool canSpeak(const Member& m) const;
    QString nextBotName() const;

    void changed(); // every member gets the new record; the lobby learns of it
    void sendRecord(const Member& m);
    void announce(const QString& text, qint64 except = -1);
    void tell(qint64 account, const J& message);
    void info(qint64 account, const QString& line);
    void removeMember(qint64 account, bool replaceByBot);
    void passOwnership();

    QString addBots(qint64 account, const J& m);
    QString kickOrBan(qint64 account, const J& m, bool ban);
    QString setModerator(qint64 account, const J& m);
    QString giveOwnership(qint64 account, const J& m);
    QString setPrivacy(qint64 account, const J& m);
    QString setStream(qint64 account, const J& m);
    QString chat(qint64 account, const J& m);
    QString chatAll(qint64 account, const J& m);
    QString chatMute(qint64 account, const J& m);
    QString setOption(qint64 account, const J& m);
    QString skip(qint64 account, const J& m);
    QString startGame(qint64 account);
    QString watch(qint64 account, const J& m);
    QString voiceJoin(qint64 account);
    QString voiceLeave(qint64 account);
    QString voiceMic(qint64 account);
    QString voiceAll(qint64 account, const J& m);
    QString voiceMute(qint64 account, const J& m);
    QString voiceGrant(qint64 account, const J& m);
    QString voiceRequest(qint64 account);
    QString shareStart(qint64 account);
    QString shareStop(qint64 account);
    QString voiceAudio(qint64 account, const J& m);
    QString gameMove(qint64 account, const J& m);

    void sendStates();
    void sendState(const Member& m, bool force);
    void gameOver(const GameResult& result);
    void stopSharing();

    Hub& hub_;
    QString id_;
    QString code_;
    QString game_;
    int seats_;
    bool private_;
    bool started_ = false;
    J opts_;
    QString stream_;
    bool chatOff_ = false;
    bool voiceOn_ = true;
    qint64 host_ = 0;
    std::vector<Member> players_;
    std::vector<Member> specs_;
    QSet<qint64> mods_;
    QList<QPair<qint64, QString>> banned_list_;
    QSet<qint64> banned_;
    QSet<QString> skip_; // name keys
    QList<qint64> voiceReq_;
    qint64 sharer_ = 0;
    std::deque<Chunk> chunks_;
    qint64 lastChunk_ = 0;
    std::unique_ptr<GameSession> session_;
    // While the game is being set up: its first views wait for the room record.
    bool starting_ = false;
    // What each member was last sent of the game, so that an unchanged view is not sent again.
    QHash<qint64, QString> lastState_;
    std::map<qint64, Clock::Timer> awayTimers_;
    // Chat lines per member: a few a second at most, so that nobody drowns the room out.
    RateLimit chatLines_{8, 10'000};
};

} // namespace velmora::server
