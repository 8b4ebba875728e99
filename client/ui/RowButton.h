// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

#include <functional>

namespace velmora {

// A row's button: the label and, below it in smaller type, the hint, laid out right to left.
// It paints its own text as plain text, so "&", "<" and ">" always show as themselves and no
// markup is parsed on a redraw. A redraw that keeps the row changes its texts in place: only a
// text that differs is laid out again and told to the screen reader.
class RowButton : public QPushButton
{
    Q_OBJECT
public:
    RowButton(const QString& label, const QString& hint, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& hint() const { return hint_; }
    void setLabel(const QString& label);
    void setHint(const QString& hint);

    // What pressing the row runs; rebound at each redraw, as a row's closure captures the
    // state it was drawn from.
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect labelRect(int width) const;
    QRect hintRect(int width) const;
    void textChanged();

    QString label_;
    QString hint_;
    std::function<void()> action_;
    QFont hintFont_;
    // Text layout of Arabic is costly and layouts ask for sizes many times per redraw.
    mutable QSize sizeHint_;
    mutable int laidOutWidth_ = -1;
    mutable QRect labelAtWidth_;
    mutable QRect hintAtWidth_;
};

} // namespace velmora
