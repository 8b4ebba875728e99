#pragma once

#include <QLineEdit>

namespace velmora {

// A text field that hides what is typed, from the eye and from assistive technology alike.
// Qt's own password line edit reports every typed character in its accessibility events;
// this one is read as a mask of one star per character, as native password fields are, by
// every query (value, text, caret) and every event it sends.
class PasswordField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr QChar maskChar = u'*';

    explicit PasswordField(QWidget* parent = nullptr);

    // What assistive technology is told the field holds: one mask character per character.
    QString masked() const;
};

// Filters what the window tells assistive technology (password fields masked, names of
// widgets not yet shown left out). Once per process; a password field installs it too.
void installAccessibilityGuard();

} // namespace velmora
