/*
 * Draws a button whose label and hint are measured, wrapped and painted by hand. Two caches share
 * the measuring code: the size hint, taken at a fixed wrap width, and the text rectangles, taken
 * at the width last painted. The setters store the new text and then drop both caches, so the next
 * size query or paint measures afresh. Focus changes only the frame and background, so it needs a
 * repaint but no new layout.
 */
#include "ui/RowButton.h"

#include "ui/Colours.h"

#include <QPainter>

namespace velmora {

namespace {
constexpr int hintWrapWidth = 560;
constexpr int padding = 10;
constexpr int textFlags = Qt::AlignRight | Qt::AlignAbsolute | Qt::TextWordWrap;
} // namespace

RowButton::RowButton(const QString& label, const QString& hint, QWidget* parent)
    : QPushButton(parent), label_(label), hint_(hint)
{
    // The base button is given no text of its own, so the name has to be set here for the screen
    // reader.
    setAccessibleName(label);
    setAccessibleDescription(hint);
    setMaximumSize(2000, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    setLayoutDirection(Qt::RightToLeft);

    QFont font = this->font();
    font.setPointSize(20);
    setFont(font);
    hintFont_ = font;
    hintFont_.setPointSize(14);
}

void RowButton::setLabel(const QString& label)
{
    if (label == label_)
        return;
    label_ = label;
    // Qt tells the screen reader itself; a second event by hand would be spoken twice.
    setAccessibleName(label);
    textChanged();
}

void RowButton::setHint(const QString& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    setAccessibleDescription(hint);
    textChanged();
}

void RowButton::textChanged()
{
    const QSize before = sizeHint_;
    sizeHint_ = QSize();
    // No real width equals -1, so the next paint measures again.
    laidOutWidth_ = -1;
    // The list is laid out again only when the row's size changed; either way it repaints.
    if (sizeHint() != before)
        updateGeometry();
    update();
}

QRect RowButton::labelRect(int width) const
{
    const int inner = qMax(1, width - 2 * padding);
    return fontMetrics().boundingRect(QRect(0, 0, inner, 1000), textFlags, label_);
}

QRect RowButton::hintRect(int width) const
{
    // A null rectangle has height 0, so a row without a hint takes no room for one.
    if (hint_.isEmpty())
        return {};
    const int inner = qMin(hintWrapWidth, qMax(1, width - 2 * padding));
    return QFontMetrics(hintFont_).boundingRect(QRect(0, 0, inner, 1000), textFlags, hint_);
}

QSize RowButton::sizeHint() const
{
    if (sizeHint_.isValid())
        return sizeHint_;
    // Both helpers take the padding off again, so 580 wraps the texts at 560 whatever the button's
    // present width; that is why one cached size will do.
    const QRect label = labelRect(hintWrapWidth + 2 * padding);
    const QRect hint = hintRect(hintWrapWidth + 2 * padding);
    const int width = qMax(label.width(), hint.width()) + 2 * padding;
    // Texts 34 and 24 high give 34 + 24 + 20 = 78; taller ones stop at 90, the maximum height set
    // in the constructor.
    sizeHint_ = QSize(width, qMin(90, label.height() + hint.height() + 2 * padding));
    return sizeHint_;
}

QSize RowButton::minimumSizeHint() const
{
    return QSize(100, sizeHint().height());
}

void RowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool focused = hasFocus();
    const int border = focused ? 4 : 2;
    painter.fillRect(rect(), focused ? colours::rowFocusBackground : colours::rowBackground);
    QPen pen(focused ? colours::focusFrame : colours::frame);
    pen.setWidth(border);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A pen straddles its path, so insetting by half its width keeps the whole stroke inside the
    // widget.
    painter.drawRect(
        QRectF(rect()).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));

    // Right-aligned, the block of label and hint centred vertically.
    if (laidOutWidth_ != width()) {
        laidOutWidth_ = width();
        labelAtWidth_ = labelRect(width());
        hintAtWidth_ = hintRect(width());
    }
    const QRect label = labelAtWidth_;
    const QRect hint = hintAtWidth_;
    const int total = label.height() + hint.height();
    // In a row 90 high, 58 of text starts at 16; 88 of text would start at 1 and is held at 5.
    int y = qMax(padding / 2, (height() - total) / 2);
    painter.setPen(colours::text);
    painter.setFont(font());
    painter.drawText(QRect(padding, y, width() - 2 * padding, label.height()), textFlags, label_);
    if (!hint_.isEmpty()) {
        y += label.height();
        painter.setFont(hintFont_);
        // The same limit as in hintRect, so the hint breaks into the lines that were measured.
        const int hintWidth = qMin(hintWrapWidth, width() - 2 * padding);
        painter.drawText(QRect(width() - padding - hintWidth, y, hintWidth, hint.height()),
                         textFlags, hint_);
    }
}

void RowButton::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    update();
}

void RowButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    update();
}

} // namespace velmora
