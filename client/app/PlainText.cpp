/*
 * Copies the text in one pass over its UTF-16 units, leaving out or replacing the unwanted ones.
 */
#include "app/PlainText.h"

namespace velmora {

QString plainText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
                          u == 0x200E || u == 0x200F || u == 0x061C;
        if (bidi)
            continue;
        // Tested before the control category, which includes these three and would drop them,
        // running words together.
        if (u == u'\n' || u == u'\r' || u == u'\t') {
            out.append(u' ');
            continue;
        }
        if (c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace velmora
