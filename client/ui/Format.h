// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

namespace velmora {

// The digits of a number or text as Arabic-Indic digits; everything else passes through.
QString arNum(const QString& text);
QString arNum(qint64 n);
inline QString arNum(int n)
{
    return arNum(qint64(n));
}

// One value for a {name} placeholder; numbers go through arNum.
struct Arg
{
    Arg(QString v) : text(std::move(v)) {}
    Arg(const char16_t* v) : text(QString::fromUtf16(v)) {}
    Arg(int n) : text(arNum(n)) {}
    Arg(qint64 n) : text(arNum(n)) {}
    QString text;
};

// Fills "{name}" placeholders of a message template.
QString fill(QString templ, std::initializer_list<std::pair<const char16_t*, Arg>> args);

} // namespace velmora
