/*
 * Computes the contrast between two colours, and turns the shared field colours into a style sheet
 * and a palette. Both forms read the same constants from the header, so a colour changed there
 * reaches both. The functions keep no state of their own, but the constants must be initialised
 * before either form is built.
 */
#include "ui/Colours.h"

#include <cmath>

namespace velmora::colours {

namespace {

double luminance(const QColor& colour)
{
    const auto linear = [](int channel) {
        // Undoes the sRGB curve. Channels 0 to 10 take the straight part, as 10 / 255 is about
        // 0.039 and 11 / 255 about 0.043.
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter; the added 0.05 keeps
    // the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString fieldStyleSheet()
{
    const auto css = [](const QColor& c) { return c.name(QColor::HexRgb); };
    // Border and padding add up to 4px in both states (2 + 2 and 4 + 0), so the text does not
    // shift when focus arrives.
    return QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 2px solid %3;"
                          " selection-color: %4; selection-background-color: %5; padding: 2px; }"
                          " QLineEdit:focus { border: 4px solid %6; padding: 0px; }")
        .arg(css(text), css(background), css(frame), css(selectedText), css(selection),
             css(focusFrame));
}

QPalette fieldPalette(QPalette palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::PlaceholderText, frame);
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, selectedText);
    }
    return palette;
}

} // namespace velmora::colours
