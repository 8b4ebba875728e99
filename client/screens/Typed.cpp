// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Typed.h"

#include <limits>

namespace velmora {

namespace {

// The value of a digit of any of the three kinds, or -1.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'٠' && u <= u'٩')
        return u - u'٠';
    if (u >= u'۰' && u <= u'۹')
        return u - u'۰';
    return -1;
}

} // namespace

QString latinDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar& c : out) {
        const int d = digitValue(c);
        if (d >= 0)
            c = QChar(u'0' + d);
    }
    return out;
}

std::optional<int> wholeNumber(QStringView typed)
{
    const QStringView text = typed.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the int's lowest value too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d < 0)
            return std::nullopt;
        value = value * 10 - d;
        if (value < qint64(std::numeric_limits<int>::min()))
            return std::nullopt;
    }
    if (!negative) {
        if (-value > qint64(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(-value);
    }
    return int(value);
}

} // namespace velmora
