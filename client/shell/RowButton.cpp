/*
 * Draws a button from a rich text document instead of the style's own button text. The constructor
 * lays the label and hint out once as HTML; the size hints measure that document, and paintEvent
 * draws it over a background and border chosen by focus. Label and hint are fixed after
 * construction, as nothing here rebuilds the document.
 */
#include "shell/RowButton.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextOption>

namespace velmora {

namespace {
constexpr int hintWrapWidth = 560;
constexpr int padding = 10;
const QColor normalBackground(25, 25, 35);
const QColor normalBorder(85, 85, 85);
const QColor focusBackground(30, 90, 30);
const QColor focusBorder(Qt::yellow);
} // namespace

RowButton::RowButton(const QString& label, const QString& hint, QWidget* parent)
    : QPushButton(parent)
{
    // The button's own text property stays empty, so assistive technology has to be given the
    // label and hint explicitly.
    setAccessibleName(label);
    setAccessibleDescription(hint);
    setMaximumSize(2000, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);
    // Inside a dialog an auto-default button would react to Enter when it has focus; this turns
    // that off.
    setAutoDefault(false);

    QFont font = this->font();
    font.setPointSize(20);
    setFont(font);

    QTextOption option(Qt::AlignRight);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    doc_.setDefaultTextOption(option);
    doc_.setDefaultFont(font);
    doc_.setDocumentMargin(0);
    QString html = QStringLiteral("<div dir=\"rtl\" align=\"right\" style=\"color:white\">") +
                   label.toHtmlEscaped();
    if (!hint.isEmpty())
        html += QStringLiteral("<br><span style=\"font-size:14pt\">") + hint.toHtmlEscaped() +
                QStringLiteral("</span>");
    html += QStringLiteral("</div>");
    doc_.setHtml(html);
    // A fixed width makes long hints wrap and gives the document a definite height for the size
    // hints to use.
    doc_.setTextWidth(hintWrapWidth);
}

QSize RowButton::sizeHint() const
{
    const QSizeF text = doc_.size();
    // The height is capped at the same 90 as the maximum size. A text 50 high asks for 70, one 84
    // high would need 104 and gets 90.
    return QSize(int(text.width()) + 2 * padding, qMin(90, int(text.height()) + 2 * padding));
}

QSize RowButton::minimumSizeHint() const
{
    return QSize(100, qMin(90, int(doc_.size().height()) + 2 * padding));
}

void RowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool focused = hasFocus();
    const int border = focused ? 4 : 2;
    painter.fillRect(rect(), focused ? focusBackground : normalBackground);
    QPen pen(focused ? focusBorder : normalBorder);
    pen.setWidth(border);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle is inset by half the pen width; the 4
    // pixel focus border moves in by 2 and stays whole.
    painter.drawRect(
        QRectF(rect()).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));

    // Right-aligned within the button, vertically centred.
    const qreal textWidth = qMin<qreal>(doc_.textWidth(), width() - 2 * padding);
    painter.save();
    // In a button 800 wide the 560 wide text starts at 230, which leaves the padding of 10 on the
    // right.
    const qreal x = width() - padding - textWidth;
    // The lower bound keeps tall text from starting above the button: at height 90, a document 50
    // high starts at 20, one 100 high at 5 rather than -5.
    const qreal y = qMax<qreal>(padding / 2.0, (height() - doc_.size().height()) / 2.0);
    painter.translate(x, y);
    doc_.drawContents(&painter, QRectF(0, 0, textWidth, height() - y));
    painter.restore();
}

void RowButton::focusInEvent(QFocusEvent* event)
{
    // The repaint is requested because paintEvent picks its colours and border width from the
    // focus state.
    QPushButton::focusInEvent(event);
    update();
}

void RowButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    update();
}

} // namespace velmora
