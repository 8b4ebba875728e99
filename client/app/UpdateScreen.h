#pragma once

#include "ui/Screen.h"

namespace velmora {

class Root;

// The notice of a newer client, pushed over whatever screen is current. It offers the
// download page of the new setup program, or to be dismissed until the next start.
class UpdateScreen : public Screen
{
public:
    UpdateScreen(Root& root, QString version) : root_(root), v_(std::move(version)) {}

    QString title() const override { return QStringLiteral("يتوفر تحديث للعبة"); }
    QString intro() const override;
    QList<Row> rows() override;

    // The address of the new setup program on the platform's web site.
    static QString downloadLink();

private:
    void download();

    Root& root_;
    QString v_;
};

} // namespace velmora
