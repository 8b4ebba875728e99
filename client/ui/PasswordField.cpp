#include "ui/PasswordField.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace velmora {

namespace {

// The field as assistive technology reads it: its label, and for its text and caret only the
// mask. Selection and caret positions are no secret beyond the length the mask already tells.
class PasswordAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PasswordAccessible(PasswordField* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {}

    PasswordField* field() const { return static_cast<PasswordField*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.passwordEdit = true;
        s.editable = !field()->isReadOnly();
        s.readOnly = field()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
        case QAccessible::Description:
            return QAccessibleWidget::text(kind);
        case QAccessible::Value:
            return field()->masked();
        default:
            return {};
        }
    }
    // The typed text is the player's to change, not assistive technology's to set or read.
    void setText(QAccessible::Text, const QString&) override {}

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = *start + field()->selectionLength();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0 && start <= end)
            field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        const QString mask = field()->masked();
        start = qBound(0, start, int(mask.size()));
        end = end < 0 ? int(mask.size()) : qBound(start, end, int(mask.size()));
        return mask.mid(start, end - start);
    }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = 0;
        *end = qMax(offset, characterCount());
        return {};
    }
};

QAccessibleInterface* passwordFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(PasswordField::staticMetaObject.className()))
        if (auto* field = qobject_cast<PasswordField*>(object))
            return new PasswordAccessible(field);
    return nullptr;
}

QAccessible::UpdateHandler earlierHandler = nullptr;
void guardEvent(QAccessibleEvent* event);

// The event on its way as it would have gone without the guard.
void pass(QAccessibleEvent* event)
{
    if (earlierHandler) {
        earlierHandler(event);
        return;
    }
    // The platform's own delivery is reached only with no handler installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&guardEvent);
}

// Qt's line edit puts the typed characters themselves into its text events, whatever its
// echo mode: from a password field they go on carrying the mask instead.
//
// A name or description given to a widget not yet shown (every new row, as it is made) tells
// the screen reader nothing it will not read when the widget appears, yet each is one more
// event it works through before it speaks: those are not sent.
void guardEvent(QAccessibleEvent* event)
{
    const QAccessible::Event type = event->type();
    if (type == QAccessible::ObjectDestroyed) {
        pass(event);
        return;
    }
    if (type == QAccessible::NameChanged || type == QAccessible::DescriptionChanged) {
        if (auto* widget = qobject_cast<QWidget*>(event->object()); widget && !widget->isVisible())
            return;
    }
    auto* field = qobject_cast<PasswordField*>(event->object());
    if (!field) {
        pass(event);
        return;
    }
    const auto mask = [](qsizetype n) { return QString(n, PasswordField::maskChar); };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(field, e->changePosition(), mask(e->textInserted().size()));
        pass(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(field, e->changePosition(), mask(e->textRemoved().size()));
        pass(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(field, e->changePosition(), mask(e->textRemoved().size()),
                                        mask(e->textInserted().size()));
        pass(&safe);
        return;
    }
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent safe(field, field->masked());
        pass(&safe);
        return;
    }
    default:
        pass(event);
        return;
    }
}

} // namespace

void installAccessibilityGuard()
{
    static const bool installed = [] {
        QAccessible::installFactory(passwordFactory);
        earlierHandler = QAccessible::installUpdateHandler(&guardEvent);
        return true;
    }();
    (void)installed;
}

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent)
{
    installAccessibilityGuard();
    setEchoMode(QLineEdit::Password);
}

QString PasswordField::masked() const
{
    return QString(text().size(), maskChar);
}

} // namespace velmora
