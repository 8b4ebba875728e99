// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Config.h"
#include "Session.h"

#include "common/Clock.h"
#include "common/Json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace velmora::server {

class Bus;
class Db;
class PasswordWork;
class Room;

// The platform: every signed-in connection, what players ask for outside and inside rooms,
// the lobby, presence, private messages and notifications. Runs on the server's main thread;
// every request that changes what is stored is one transaction.
class Hub : public QObject
{
    Q_OBJECT
public:
    Hub(const Config& config, Db& db, Bus& bus, Clock& clock, PasswordWork& passwords);
    ~Hub() override;

    // Registers this process and starts its heartbeat; false when the database refuses.
    bool start();

    // A connection signed in as `account`; the hub sends hello and what the player was in.
    Session* open(Peer* peer, qint64 account, const QString& tokenKey, const QString& address);
    // One text message from a connection.
    void receive(Session* session, const QString& text);
    // The connection is gone; code and reason as the client closed it.
    void closed(Session* session, int code, const QString& reason);

    // The player's own record, as hello and the sign-in reply carry it.
    J me(qint64 account);
    // A new account or sign-in happened: nothing to do yet, but owners are known by name.
    bool isOwnerName(const QString& name) const;

    // The voice endpoints.
    struct HttpAnswer
    {
        int status = 200;
        QByteArray body;
    };
    HttpAnswer voiceChunks(const QString& token, const QString& room, qint64 after);
    HttpAnswer voiceUpload(const QString& token, const QString& room, const QByteArray& pcm);

    // Used by rooms.
    Clock& clock() { return clock_; }
    void deliver(qint64 account, const J& message);
    bool connected(qint64 account) const { return sessions_.contains(account); }
    void memberJoined(qint64 account, Room& room);
    void memberLeft(qint64 account, Room& room);
    void roomChanged(Room& room);
    void roomEmpty(Room& room);
    struct Result
    {
        qint64 account;
        bool won;
    };
    void keepResults(const QString& game, const QList<Result>& results);
    quint64 seed();
    // Where games get their seeds (random unless a test fixes them).
    void setSeeds(std::function<quint64()> seeds) { seeds_ = std::move(seeds); }
    // How long a lost connection keeps its place in a room.
    static constexpr qint64 awayGraceMs = 60'000;

    // For tests and the benchmark.
    int sessionCount() const;
    int roomCount() const { return int(rooms_.size()); }
    Room* roomById(const QString& id) const;

signals:
    // A session the hub decided to end (sign-out elsewhere, ban, deletion, flood).
    void sessionEnded(velmora::server::Session* session);

private:
    using Handler = QString (Hub::*)(Session&, const J&);
    static const QHash<QString, Handler>& handlers();
    static const QSet<QString>& roomTypes();

    void send(Session& s, const J& message);
    void error(Session& s, const QString& code);
    void info(qint64 account, const QStringList& lines);
    Room* roomOf(qint64 account) const;
    void closeSessions(qint64 account, int code, const QString& reason);

    // Accounts as the hub needs them.
    struct Account
    {
        qint64 id = 0;
        QString name;
        QString disp;
        QString uname;
        qint64 coins = 0;
        bool banned = false;
        bool notif = true;
        bool pmFriends = false;
        QString inv;
        QString shown() const { return disp.isEmpty() ? name : disp; }
    };
    std::optional<Account> account(qint64 id);
    // By account name, then user name (any letter case).
    std::optional<Account> accountNamed(const QString& name);
    bool online(qint64 account);
    bool friendsWith(qint64 a, qint64 b);
    bool blocks(qint64 who, qint64 whom);
    int unreadMessages(qint64 account);
    int unreadNotifications(qint64 account);
    void notify(qint64 account, const QString& text, qint64 expiresMs = 0);
    void sendHello(qint64 account);

    // Lobby.
    QString list(Session& s, const J& m);
    QString create(Session& s, const J& m);
    QString join(Session& s, const J& m);
    QString spectate(Session& s, const J& m);
    QString leave(Session& s, const J& m);
    QString tables(Session& s, const J& m);
    QString tableSave(Session& s, const J& m);
    QString tableDel(Session& s, const J& m);
    QString tableOpen(Session& s, const J& m);
    QString tableSwitch(Session& s, const J& m);
    QString invite(Session& s, const J& m);
    QString inviteOffline(Session& s, const J& m);
    Room* makeRoom(qint64 account, const QString& game, int seats, bool isPrivate, const J* opts,
                   QString* refusal);
    List roomList(bool watch);
    void sendTables(Session& s);
    void lobbyChanged();
    void pushLobby();

    // People and messages.
    QString online(Session& s, const J& m);
    QString stats(Session& s, const J& m);
    QString history(Session& s, const J& m);
    QString players(Session& s, const J& m);
    QString leaderboard(Session& s, const J& m);
    QString profile(Session& s, const J& m);
    QString pm(Session& s, const J& m);
    QString inbox(Session& s, const J& m);
    QString notifs(Session& s, const J& m);
    QString friends(Session& s, const J& m);
    QString friendAdd(Session& s, const J& m);
    QString friendAccept(Session& s, const J& m);
    QString friendDecline(Session& s, const J& m);
    QString friendCancel(Session& s, const J& m);
    QString block(Session& s, const J& m);
    QString unblock(Session& s, const J& m);
    QString blocklist(Session& s, const J& m);
    QString setDisp(Session& s, const J& m);
    QString setBio(Session& s, const J& m);
    QString setUname(Session& s, const J& m);
    QString setInv(Session& s, const J& m);
    QString setNotif(Session& s, const J& m);
    QString pmPrivacy(Session& s, const J& m);
    QString deleteAccount(Session& s, const J& m);
    QString adminUsers(Session& s, const J& m);
    QString adminBan(Session& s, const J& m);
    QString adminDelete(Session& s, const J& m);
    QString ignore(Session& s, const J& m);
    void sendFriends(qint64 account);
    bool ownerAccount(qint64 account);
    void removeAccount(qint64 account);

    void heartbeat();
    void onBus(const J& message);
    void setPresence(qint64 account, bool here);

    Config config_;
    Db& db_;
    Bus& bus_;
    Clock& clock_;
    PasswordWork& passwords_;
    std::function<quint64()> seeds_;
    QString process_;
    quint64 nextSession_ = 1;
    QHash<qint64, QList<Session*>> sessions_;
    std::map<QString, std::unique_ptr<Room>> rooms_;
    QHash<qint64, Room*> roomOfAccount_;
    // What each lobby connection last asked the room list for (watch mode).
    QHash<Session*, bool> lobbyWatch_;
    QHash<QString, QString> writtenSummary_;
    Clock::Timer heartbeatTimer_;
    Clock::Timer lobbyTimer_;
    // Per account: chat-free request budgets kept apart from the connection's flood limit.
    QHash<qint64, qint64> lastPm_;
};

} // namespace velmora::server
