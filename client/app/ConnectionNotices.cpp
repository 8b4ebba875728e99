// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ConnectionNotices.h"

#include "app/AppModules.h"
#include "app/Cats.h"
#include "net/Net.h"
#include "ui/Format.h"

#include <QUrl>

namespace velmora {

namespace {

const QString retrying = QStringLiteral("جارٍ إعادة المحاولة");

QString cannotReach(const QString& endpoint)
{
    const QString address = ConnectionNotices::spokenAddress(endpoint);
    return address.isEmpty()
               ? QStringLiteral("تعذر الاتصال بالخادم")
               : fill(QStringLiteral("تعذر الاتصال بالخادم {address}"), {{u"address", address}});
}

} // namespace

// The host is enough to recognise a wrong address; a scheme read aloud is noise, and user
// information in an address given by hand may be a password.
QString ConnectionNotices::spokenAddress(const QString& endpoint)
{
    const QUrl url(endpoint.trimmed());
    QString host = url.host();
    if (host.isEmpty())
        return url.isValid()
                   ? url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                   : QString();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // Written as typed: the player may have to compare it with what was given.
    return url.port() >= 0 ? host + u':' + QString::number(url.port()) : host;
}

void ConnectionNotices::say(const QString& text)
{
    m_.cats().say(Cats::C::RECONNECT, text);
}

void ConnectionNotices::opened()
{
    if (phase_ == Phase::Down) {
        phase_ = Phase::Returning;
        proof_ = m_.clock().after(provenAfterMs, [this] { returned(); });
        return;
    }
    everOpened_ = true;
}

void ConnectionNotices::message()
{
    if (phase_ == Phase::Returning)
        returned();
}

void ConnectionNotices::closed(const ConnectionLoss& loss)
{
    if (!loss.retrying) {
        reset();
        return;
    }
    switch (phase_) {
    case Phase::Quiet:
        phase_ = Phase::Down;
        reminder_ = m_.clock().after(reminderAfterMs, [this] { remind(); });
        say(loss.wasOpen ? QStringLiteral("انقطع الاتصال. جارٍ إعادة المحاولة")
                         : cannotReach(loss.endpoint) + QStringLiteral(". ") + retrying);
        break;
    case Phase::Returning:
        // It did not hold: still the same outage, already told.
        proof_.cancel();
        phase_ = Phase::Down;
        break;
    case Phase::Down:
        break;
    }
}

void ConnectionNotices::unreachable(const QString& endpoint)
{
    if (phase_ == Phase::Quiet)
        say(cannotReach(endpoint));
}

void ConnectionNotices::returned()
{
    proof_.cancel();
    reminder_.cancel();
    phase_ = Phase::Quiet;
    say(everOpened_ ? QStringLiteral("عاد الاتصال") : QStringLiteral("تم الاتصال بالخادم"));
    everOpened_ = true;
}

void ConnectionNotices::remind()
{
    if (phase_ == Phase::Returning) {
        // Open again but not proved: wait for the proof rather than say something untrue.
        reminder_ = m_.clock().after(provenAfterMs, [this] { remind(); });
        return;
    }
    if (phase_ == Phase::Down)
        say(QStringLiteral("ما زلت أحاول الاتصال بالخادم. لتسجيل الخروج افتح الحساب والإعدادات "
                           "من الردهة واضغط تسجيل الخروج"));
}

void ConnectionNotices::reset()
{
    phase_ = Phase::Quiet;
    everOpened_ = false;
    reminder_.cancel();
    proof_.cancel();
}

} // namespace velmora
