// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Announcer.h"
#include "platform/NoticeBoard.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

class NotificationSource;
struct UiaFunctions;

// Announces through UI Automation notifications, which NVDA, JAWS and Narrator speak while the
// window is in front. Each announcement is raised from a provider of our own on the main
// window, marked to be delivered in full, so that announcements made in quick succession are
// queued by the screen reader instead of cutting each other off. Where that cannot be raised
// (no UiaRaiseNotificationEvent before Windows 10 1709, or the call fails), the text goes
// through Qt's own bridge, which raises it as a notification that supersedes pending ones, or
// as a value change on older systems.
class UiaAnnouncer : public Announcer
{
public:
    explicit UiaAnnouncer(QWidget* window);
    ~UiaAnnouncer() override;
    UiaAnnouncer(const UiaAnnouncer&) = delete;
    UiaAnnouncer& operator=(const UiaAnnouncer&) = delete;

    void announce(const QString& text) override;

private:
    bool raiseFromOwnSource(const QString& text);
    void raiseThroughQt(const QString& text);

    QPointer<QWidget> window_;
    NoticeBoard board_;
    QPointer<QWidget> target_;
    const UiaFunctions* uia_ = nullptr;
    NotificationSource* source_ = nullptr;
};

} // namespace velmora
