// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Browser.h"

#include <QDesktopServices>

namespace velmora {

// Text becomes a URL, must pass the scheme and host check, and only then reaches the injected
// opener or the desktop's.
Browser::Browser(Opener opener) : opener_(std::move(opener)) {}

bool Browser::isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool Browser::openWebLink(const QString& link) const
{
    // StrictMode makes a malformed link invalid instead of letting QUrl repair it.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!isWebLink(url))
        return false;
    return opener_ ? opener_(url) : QDesktopServices::openUrl(url);
}

} // namespace velmora
