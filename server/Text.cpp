// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velmora::server::text {

namespace {

// Cleans the text that players type and checks names, passwords, addresses and links against fixed
// rules. cleanWith does the cleaning for both clean and cleanLine, in one pass over code points
// that asks blank first and invisible second. The checks for names, e-mail addresses and links
// clean the input and refuse it when that changes it, so hidden characters are turned down and not
// silently removed. Nothing is kept between calls.
bool invisible(char32_t c, bool keepJoiners)
{
    // U+200C and U+200D belong to the format category, so they have to be let through before the
    // switch would drop them.
    if (keepJoiners && (c == 0x200C || c == 0x200D))
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:     // C0, C1
    case QChar::Other_Format:      // bidi marks, embeddings, overrides, isolates, zero widths
    case QChar::Other_Surrogate:   // a lone half of a pair
    case QChar::Other_PrivateUse:  // no agreed glyph
    case QChar::Other_NotAssigned: // nothing yet
        return true;
    default:
        return false;
    }
}

bool blank(char32_t c)
{
    return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
           QChar::isSpace(c) || QChar::category(c) == QChar::Separator_Line ||
           QChar::category(c) == QChar::Separator_Paragraph;
}

QString cleanWith(const QString& typed, bool keepJoiners)
{
    QString out;
    out.reserve(typed.size());
    bool pendingBlank = false;
    const QList<uint> points = typed.toUcs4();
    for (const uint p : points) {
        const char32_t c = p;
        // Tested before invisible, because tabs and line breaks are control characters too; the
        // other way round "a", a line break and "b" would become "ab" and not "a b".
        if (blank(c)) {
            // Only remembers the blank. It is written when a visible character follows, so a run
            // gives one space, and blanks at the start or end give none.
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (invisible(c, keepJoiners))
            continue;
        if (pendingBlank) {
            out += u' ';
            pendingBlank = false;
        }
        out += QString::fromUcs4(&c, 1);
    }
    // Composing comes last, since dropping a hidden character can bring a letter and its accent
    // together.
    return out.normalized(QString::NormalizationForm_C);
}

} // namespace

QString clean(const QString& typed)
{
    return cleanWith(typed, false);
}

QString cleanLine(const QString& typed, int maxChars)
{
    QString line = cleanWith(typed, true);
    // Counts and cuts by code points, so a surrogate pair is never split. The cut can end on a
    // space, hence the trim: "ab cd" cut to 3 gives "ab".
    if (length(line) > maxChars) {
        QList<uint> points = line.toUcs4();
        points.resize(maxChars);
        line =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size())
                .trimmed();
    }
    return line;
}

// Does not clean or trim, so a stray blank still makes a different key.
QString key(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

int length(const QString& s)
{
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The second half of a proper pair is skipped and a lone half counts as one, so a letter
        // followed by an emoji stored as a pair has size 3 and length 2.
        if (!(s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()))
            ++n;
    }
    return n;
}

QString accountName(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    // Anything invisible or blank inside the name is refused rather than silently dropped,
    // so that the name a player chose is the name everyone sees.
    if (clean(trimmed) != trimmed.normalized(QString::NormalizationForm_C))
        return {};
    const QString name = clean(trimmed);
    const int n = length(name);
    // A single space inside a name survives cleaning unchanged and passes the comparison above, so
    // "ab cd" has to be refused here.
    if (n < 3 || n > 20 || name.contains(u' '))
        return {};
    bool letterOrDigit = false;
    for (const uint p : name.toUcs4()) {
        if (QChar::isLetterOrNumber(char32_t(p)))
            letterOrDigit = true;
    }
    return letterOrDigit ? name : QString();
}

bool passwordLongEnough(const QString& password)
{
    // The password is measured uncleaned, blanks included.
    return length(password) >= 6;
}

bool emailLooksRight(const QString& email)
{
    if (email.isEmpty() || email.size() > 254 || clean(email) != email || email.contains(u' '))
        return false;
    const qsizetype at = email.indexOf(u'@');
    // Covers both a missing @, where at is -1, and one with nothing before it.
    if (at <= 0 || at != email.lastIndexOf(u'@'))
        return false;
    const QString domain = email.mid(at + 1);
    const qsizetype dot = domain.indexOf(u'.');
    return dot > 0 && dot < domain.size() - 1 && !domain.contains(u".."_s);
}

QString arNum(qint64 n)
{
    QString out = QString::number(n);
    for (QChar& c : out) {
        // Other characters, such as a minus sign, stay: -12 keeps its sign and only the two digits
        // change.
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    }
    return out;
}

bool streamLinkAllowed(const QString& url)
{
    if (url.isEmpty())
        return true;
    if (url.size() > 500 || clean(url) != url || url.contains(u' '))
        return false;
    const QUrl u(url, QUrl::StrictMode);
    // The host is checked as well, because "http:page" has an allowed scheme but leads to no
    // server.
    return u.isValid() && (u.scheme() == u"http"_s || u.scheme() == u"https"_s) &&
           !u.host().isEmpty();
}

} // namespace velmora::server::text
