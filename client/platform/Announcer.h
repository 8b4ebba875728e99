// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace velmora {

// Hands an announcement to the screen reader through the platform's own path. The status
// label's name change alone is not heard on today's screen readers, so every announcement
// also goes through one of these.
class Announcer
{
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text) = 0;
};

// The announcer of the platform the client was built for, attached to the main window.
std::unique_ptr<Announcer> makePlatformAnnouncer(QWidget* window);

} // namespace velmora
