#pragma once

#include "shell/Screen.h"

namespace velmora {

class Root;

// The first screen of the window, titled like the sign-in screen that takes its place once
// the client can reach the server.
class StartScreen : public Screen
{
public:
    explicit StartScreen(Root& root) : root_(root) {}

    QString title() const override { return QStringLiteral("Velmora"); }
    QString intro() const override
    {
        return QStringLiteral("مرحبًا بك. تنقل بالسهمين واضغط الإدخال للاختيار");
    }
    QList<Row> rows() override;

private:
    Root& root_;
};

} // namespace velmora
