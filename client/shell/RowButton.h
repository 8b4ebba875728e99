#pragma once

#include <QPushButton>
#include <QTextDocument>

namespace velmora {

// A row's button: the label and, below it in smaller type, the hint, laid out right to left.
// It paints its own text so that "&" is never taken for a mnemonic and the markup is escaped.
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
    QTextDocument doc_;
};

} // namespace velmora
