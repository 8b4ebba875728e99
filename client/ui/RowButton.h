#pragma once

#include <QPushButton>

namespace velmora {

// A row's button: the label and, below it in smaller type, the hint, laid out right to left.
// It paints its own text as plain text, so "&", "<" and ">" always show as themselves and no
// markup is parsed on a redraw.
class RowButton : public QPushButton
{
    Q_OBJECT
public:
    RowButton(const QString& label, const QString& hint, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect labelRect(int width) const;
    QRect hintRect(int width) const;

    QString label_;
    QString hint_;
    QFont hintFont_;
    // Text layout of Arabic is costly and layouts ask for sizes many times per redraw.
    mutable QSize sizeHint_;
    mutable int laidOutWidth_ = -1;
    mutable QRect labelAtWidth_;
    mutable QRect hintAtWidth_;
};

} // namespace velmora
