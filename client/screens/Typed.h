// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// What the player types, read the way the player means it: an Arabic keyboard types
// Arabic-Indic digits (٠-٩), a Persian or Urdu one Eastern Arabic-Indic digits (۰-۹).

// The text with every Arabic-Indic and Eastern Arabic-Indic digit written as 0-9.
QString latinDigits(QStringView text);

// A whole decimal number: blanks around it ignored, an optional sign, then digits of any of
// the three kinds. Nothing for anything else, and for a number too large for an int.
std::optional<int> wholeNumber(QStringView typed);

} // namespace velmora
