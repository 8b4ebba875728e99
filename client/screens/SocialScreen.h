#pragma once

#include "app/AppScreen.h"

namespace velmora {

// Another player's profile, private messages, the player's own biography, blocking and the
// conversations.
class SocialScreen : public AppScreen
{
public:
    explicit SocialScreen(AppModules& modules) : AppScreen(modules, ScreenId::social) {}
    QList<Row> rows() override;
};

// The private messages received and the platform's announcements, with a reply prepared by
// one press.
class InboxScreen : public AppScreen
{
public:
    explicit InboxScreen(AppModules& modules) : AppScreen(modules, ScreenId::inbox) {}
    QList<Row> rows() override;
};

} // namespace velmora
