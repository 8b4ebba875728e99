// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Announcer.h"
#include "platform/NoticeBoard.h"

#include <QPointer>
#include <QQueue>
#include <QWidget>

#include <chrono>

namespace velmora {

// One announcement: an accessible object of role notification, nameless, holding one label
// with the text. Orca speaks a notification's name followed by the labels inside it, but puts
// only the labels on the braille display and in its list of past notifications; so the text
// lives in the label alone and is spoken once. It is fixed when the notice is made, so a
// screen reader that reads it late still reads the text it was made for.
class Notice : public QWidget
{
    Q_OBJECT

public:
    Notice(const QString& text, QWidget* parent);
};

// The label inside a notice. Its text is given once, at birth, so that unlike a QLabel it sends
// no change events of its own before the notice is shown.
class NoticeText : public QWidget
{
    Q_OBJECT

public:
    NoticeText(const QString& text, QWidget* parent);
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Announces through AT-SPI: each announcement is a fresh notice in the hidden notice board,
// reported as shown. Orca reads a notification when it is shown, so the text is spoken once,
// focus stays where it is, and inside a status bar no role word is added.
class NotificationAnnouncer : public Announcer
{
public:
    explicit NotificationAnnouncer(QWidget* window);

    void announce(const QString& text) override;

    // Orca reads a notice some tens of milliseconds after it is shown, later when many come
    // at once; one deleted before that is never spoken. Kept well beyond that, then dropped.
    static constexpr std::chrono::milliseconds noticeLifetime{10000};
    static constexpr int maxLiveNotices = 64;

private:
    NoticeBoard board_;
    QQueue<QPointer<Notice>> live_;
};

} // namespace velmora
