// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace velmora::server {

// What players type, made safe to show and speak to everyone else.
namespace text {

// Drops control characters, bidirectional overrides and isolates and every other invisible
// formatting character, turns runs of white space (line breaks included) into one blank,
// trims, and composes (NFC). What is left cannot pass for a line the server itself wrote.
QString clean(const QString& typed);

// The same for chat lines, which keep the zero-width joiner and non-joiner that some scripts
// and emoji need, cut to at most maxChars characters.
QString cleanLine(const QString& typed, int maxChars);

// Case-insensitive identity of a name or address: composed and case-folded.
QString key(const QString& name);

// Code points, not UTF-16 units.
int length(const QString& s);

// Account names: 3 to 20 characters after cleaning, no blanks, no invisible characters, at
// least one letter or digit; quotes and punctuation are fine. Returns the cleaned name, or ""
// when the name breaks the rules.
QString accountName(const QString& typed);

// Passwords: at least six characters, as typed.
bool passwordLongEnough(const QString& password);

// E-mail addresses: one @ with something before it and a dotted domain after it, no blanks,
// at most 254 characters.
bool emailLooksRight(const QString& email);

// The digits of a number as Arabic-Indic digits, as every number the players hear is written.
QString arNum(qint64 n);

// http:// and https:// links of at most 500 characters, or "".
bool streamLinkAllowed(const QString& url);

} // namespace text

} // namespace velmora::server
