// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {

// Opens links in the system's default web browser. Links can come from other players (a
// room's stream link), so only http and https are ever opened.
class Browser
{
public:
    using Opener = std::function<bool(const QUrl&)>;

    // opener stands in for the system browser (tests); empty means QDesktopServices.
    explicit Browser(Opener opener = {});

    // True when the link is http(s) and the browser took it.
    bool openWebLink(const QString& link) const;

    static bool isWebLink(const QUrl& url);

private:
    Opener opener_;
};

} // namespace velmora
