#pragma once

#include "ui/Screen.h"

namespace velmora {

class Root;

// The message log: the newest entry, a two-press clear, then every entry newest first.
class LogScreen : public Screen
{
public:
    explicit LogScreen(Root& root);

    QString title() const override { return QStringLiteral("السجل"); }
    QString intro() const override { return intro_; }
    QList<Row> rows() override;

private:
    Root& root_;
    QString intro_;
};

} // namespace velmora
