// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Format.h"

namespace velmora {

QString arNum(const QString& text)
{
    static const QChar digits[] = {u'٠', u'١', u'٢', u'٣', u'٤', u'٥', u'٦', u'٧', u'٨', u'٩'};
    QString out = text;
    for (QChar& c : out) {
        // Only ASCII digits match, so text already converted passes through unchanged, and a minus
        // sign stays where it was.
        if (c >= u'0' && c <= u'9')
            c = digits[c.unicode() - u'0'];
    }
    return out;
}

QString arNum(qint64 n)
{
    return arNum(QString::number(n));
}

// One pass over the template, so a value that itself holds "{...}" (a player's name) is never
// taken for a placeholder.
QString fill(QString templ, std::initializer_list<std::pair<const char16_t*, Arg>> args)
{
    QString out;
    out.reserve(templ.size());
    qsizetype i = 0;
    while (i < templ.size()) {
        const qsizetype open = templ.indexOf(u'{', i);
        // With no opening brace left, or one that is never closed, the loop ends and the rest is
        // copied as it stands after it.
        if (open < 0)
            break;
        const qsizetype close = templ.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        out += QStringView(templ).mid(i, open - i);
        const QStringView name = QStringView(templ).mid(open + 1, close - open - 1);
        const Arg* found = nullptr;
        // The search runs on after a match, so when a name is given twice the last value wins.
        for (const auto& arg : args) {
            if (name == QStringView(arg.first))
                found = &arg.second;
        }
        // An unknown name keeps its braces: with only "a" given as 5, "{a} {b}" becomes "٥ {b}".
        if (found)
            out += found->text;
        else
            out += QStringView(templ).mid(open, close - open + 1);
        // Continues behind the closing brace in the template, not in the output, so inserted
        // values are not scanned.
        i = close + 1;
    }
    out += QStringView(templ).mid(i);
    return out;
}

} // namespace velmora
