// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QWidget;

namespace velmora {

class AppModules;

// The window-wide keyboard commands, active whatever widget holds the focus.
class WindowKeys : public QObject
{
    Q_OBJECT
public:
    struct Command
    {
        QString name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Letter keys that also type text do nothing while a text field has the focus.
        bool notWhileTyping;
        std::function<void()> run;
    };

    explicit WindowKeys(AppModules& modules);
    ~WindowKeys() override;

    const QList<Command>& commands() const { return commands_; }
    // The command a key press selects, or nullptr.
    const Command* match(const QKeyEvent& event) const;
    // Handles a key press; true when it was taken.
    bool handle(QKeyEvent& event);

    // "الدردشة الصوتية ..." for a room record.
    static QString voiceRoster(const RoomRecord& room);
    // "اللاعبون: ..." with the spectators when there are any.
    static QString people(const RoomRecord& room);

    void measureConnection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the real-time hook, then the window's own commands; true when the key was taken.
    bool take(QKeyEvent& key);
    void keepFocusInWindow();
    void add(QString name, int key, Qt::KeyboardModifiers modifiers, bool notWhileTyping,
             std::function<void()> run);
    // Runs fn with the room record, or says "لست في غرفة".
    void inRoom(const std::function<void(const RoomRecord&)>& fn);
    void stepEffects(int step);
    void stepMusic(int step);
    void sendChatLine();

    AppModules& m_;
    QList<Command> commands_;
    // The press last judged, so that it is not judged again on its way through the widgets;
    // forgotten at the next release.
    struct Judged
    {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        int key = 0;
    };
    Judged judged_;
};

} // namespace velmora
