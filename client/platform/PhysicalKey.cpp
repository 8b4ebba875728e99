// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PhysicalKey.h"

#include <QKeyEvent>

namespace velmora {

namespace {

// US QWERTY rows by position; index = position in the row.
constexpr char topRow[] = "QWERTYUIOP";
constexpr char homeRow[] = "ASDFGHJKL";
constexpr char bottomRow[] = "ZXCVBNM";

int letterAt(const char* row, int count, int position)
{
    return position >= 0 && position < count ? Qt::Key_A + (row[position] - 'A') : 0;
}

int fromScanCode(quint32 code)
{
#ifdef Q_OS_WIN
    // Set 1 scan codes.
    if (code >= 0x10 && code <= 0x19)
        return letterAt(topRow, 10, int(code - 0x10));
    if (code >= 0x1E && code <= 0x26)
        return letterAt(homeRow, 9, int(code - 0x1E));
    if (code >= 0x2C && code <= 0x32)
        return letterAt(bottomRow, 7, int(code - 0x2C));
#else
    // X11 / evdev key codes (evdev code + 8).
    if (code >= 24 && code <= 33)
        return letterAt(topRow, 10, int(code - 24));
    if (code >= 38 && code <= 46)
        return letterAt(homeRow, 9, int(code - 38));
    if (code >= 52 && code <= 58)
        return letterAt(bottomRow, 7, int(code - 52));
#endif
    return 0;
}

} // namespace

int physicalLetter(const QKeyEvent& event)
{
    // Under a non-Latin layout the key code is the typed letter (an Arabic one); the position
    // of the key says which command it is. Synthesised events carry no scan code.
    if (const int physical = fromScanCode(event.nativeScanCode()))
        return physical;
    const int key = event.key();
    return key >= Qt::Key_A && key <= Qt::Key_Z ? key : 0;
}

} // namespace velmora
