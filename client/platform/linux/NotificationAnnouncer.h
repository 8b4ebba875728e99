#pragma once

#include "platform/Announcer.h"
#include "platform/NoticeBoard.h"

#include <QWidget>

#include <chrono>

namespace velmora {

// One announcement as an accessible object of role notification. Its text is fixed when it
// is made, so a screen reader that reads it late still reads the text it was made for.
class Notice : public QWidget
{
    Q_OBJECT

public:
    Notice(const QString& text, QWidget* parent);
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Announces through AT-SPI: each announcement is a fresh notification object in the hidden
// notice board, reported as shown. Orca reads a notification's name when it is shown, so the
// text is spoken once, focus stays where it is, and no role word is added.
class NotificationAnnouncer : public Announcer
{
public:
    explicit NotificationAnnouncer(QWidget* window);

    void announce(const QString& text) override;

    // Orca reads a notice some tens of milliseconds after it is shown, later when many come
    // at once; one deleted before that is never spoken. Kept well beyond that, then dropped.
    static constexpr std::chrono::milliseconds noticeLifetime{10000};

private:
    NoticeBoard board_;
};

} // namespace velmora
