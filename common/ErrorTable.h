// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace velmora {

// One entry of a fixed lookup table: a code or id and its text.
struct CodeText
{
    QStringView code;
    QStringView text;
};

// Error code → message, for every code the server sends in error messages and HTTP replies.
extern const std::array<CodeText, 50> ERR;

// The text of an error code; a code missing from ERR reads as ERR["unknown"].
QString errText(QStringView code);

} // namespace velmora
