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

    // The name carries the whole text; nothing else is given, so nothing else is read.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const Notice*>(widget())->text();
        return {};
    }
};

QAccessibleInterface* noticeFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(Notice::staticMetaObject.className()))
        if (auto* notice = qobject_cast<Notice*>(object))
            return new NoticeAccessible(notice);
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

Notice::Notice(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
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
    // A fresh object per announcement: Orca reads the name only when it gets to the event, so
    // a reused object would be read with a later text and the earlier one lost.
    auto* notice = new Notice(text, bar);
    QTimer::singleShot(noticeLifetime, notice, &QObject::deleteLater);
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

std::unique_ptr<Announcer> makePlatformAnnouncer(QWidget* window)
{
    return std::make_unique<NotificationAnnouncer>(window);
}

} // namespace velmora
