// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/NotificationAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace velmora {

namespace {

class NoticeAccessible : public QAccessibleWidget
{
public:
    explicit NoticeAccessible(Notice* notice) : QAccessibleWidget(notice, QAccessible::Notification)
    {}

    // No name or description of its own: the label inside carries the text.
    QString text(QAccessible::Text) const override { return {}; }
};

class NoticeTextAccessible : public QAccessibleWidget
{
public:
    explicit NoticeTextAccessible(NoticeText* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const NoticeText*>(widget())->text();
        return {};
    }
};

QAccessibleInterface* noticeFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(Notice::staticMetaObject.className()))
        if (auto* notice = qobject_cast<Notice*>(object))
            return new NoticeAccessible(notice);
    if (className == QLatin1String(NoticeText::staticMetaObject.className()))
        if (auto* label = qobject_cast<NoticeText*>(object))
            return new NoticeTextAccessible(label);
    return nullptr;
}

void installNoticeFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

Notice::Notice(const QString& text, QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    new NoticeText(text, this);
}

NoticeText::NoticeText(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setFocusPolicy(Qt::NoFocus);
}

NotificationAnnouncer::NotificationAnnouncer(QWidget* window) : board_(window)
{
    installNoticeFactory();
}

void NotificationAnnouncer::announce(const QString& text)
{
    QStatusBar* bar = board_.bar();
    if (!bar || text.isEmpty())
        return;
    // A fresh object per announcement: Orca reads the text only when it gets to the event, so
    // a reused object would be read with a later text and the earlier one lost.
    auto* notice = new Notice(text, bar);
    QTimer::singleShot(noticeLifetime, notice, &QObject::deleteLater);
    // A burst (a fast game) must not pile up thousands of live objects: past the cap the
    // oldest go first; a screen reader has long read them by then.
    live_.enqueue(notice);
    while (live_.size() > maxLiveNotices) {
        if (QPointer<Notice> oldest = live_.dequeue())
            oldest->deleteLater();
    }
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

std::unique_ptr<Announcer> makePlatformAnnouncer(QWidget* window)
{
    return std::make_unique<NotificationAnnouncer>(window);
}

} // namespace velmora
