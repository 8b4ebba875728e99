#pragma once

#include "ui/Screen.h"

namespace velmora {

class Root;

// The quick menu (Ctrl+Q, F2): credits, shortcuts, the log, the main areas and the music.
class QuickMenu : public Screen
{
public:
    explicit QuickMenu(Root& root) : root_(root) {}

    QString title() const override { return QStringLiteral("القائمة السريعة"); }
    QList<Row> rows() override;

    // The full credits text from the application archive, or "" when missing or blank.
    static QString creditsText();

private:
    Root& root_;
};

} // namespace velmora
