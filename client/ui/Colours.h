#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace velmora::colours {

// The one set of colours of the rows and fields, in every state. Each text colour stands at
// a contrast ratio of at least 7:1 (WCAG AAA) on the background it is drawn on.
inline const QColor background(0, 0, 0);
inline const QColor text(255, 255, 255);
inline const QColor rowBackground(25, 25, 35);
inline const QColor rowFocusBackground(30, 90, 30);
inline const QColor frame(150, 150, 150);
inline const QColor focusFrame(255, 255, 0);
inline const QColor selection(255, 255, 0);
inline const QColor selectedText(0, 0, 0);

// The WCAG contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double contrastRatio(const QColor& a, const QColor& b);

// The style sheet of a text field: text, background, selection and focus frame set together,
// so no platform style leaves one of them to its own (a white text on a white field).
QString fieldStyleSheet();

// The same colours as a palette, in every colour group, for styles that draw a field's text
// from the palette rather than from its style sheet.
QPalette fieldPalette(QPalette palette);

} // namespace velmora::colours
