// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStatusBar>

class QWidget;

namespace velmora {

// A status bar inside the main window that is never shown, where the announcers keep the
// accessible objects they raise announcements on. Being inside a status bar tells the screen
// reader that what appears there is status, so it reads the text without naming a role.
class NoticeBoard
{
public:
    explicit NoticeBoard(QWidget* window);
    ~NoticeBoard();
    NoticeBoard(const NoticeBoard&) = delete;
    NoticeBoard& operator=(const NoticeBoard&) = delete;

    // Null once the window is gone.
    QStatusBar* bar() const { return bar_; }

private:
    QPointer<QStatusBar> bar_;
};

} // namespace velmora
