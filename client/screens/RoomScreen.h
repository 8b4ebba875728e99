// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppScreen.h"
#include "common/Records.h"

namespace velmora {

// The current room between games, read from the controller's room record at every redraw:
// who sits and who watches, the code, voice, sharing, chat, invitations and the host's and
// moderators' tools. Back leaves the room.
class RoomScreen : public AppScreen
{
public:
    explicit RoomScreen(AppModules& modules) : AppScreen(modules, ScreenId::room) {}
    QString intro() const override;
    QList<Row> rows() override;
    std::function<void()> onBack() override;

    // "name (صوت) (المالك)" for every seat, joined: who is in voice and who owns the room.
    static QString detailedPlayers(const RoomRecord& room);
    // The code read out character by character: "رمز الغرفة ١ ٢ ٣ ٤".
    static QString spelledCode(const QString& code);

private:
    void spectatorRows(const RoomRecord& room, RowList& r);
    void playerRows(const RoomRecord& room, RowList& r);
    void send(const QString& type, const J& fields = {});
    void sendChatLine();
    void invite();
    void inviteOffline();
    void startSharing(const QString& roomId, bool inVoice);
};

} // namespace velmora
