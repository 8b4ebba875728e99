#include "ui/Ui.h"

#include "platform/Announcer.h"
#include "ui/Format.h"
#include "ui/RowButton.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

QFont pointFont(const QFont& base, int points, bool bold = false)
{
    QFont f = base;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Labels keep to the right edge whatever their text's own direction (the Latin title too).
void rightAlign(QLabel* label)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void paintText(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// Enter and Return are one key to the player, and the keypad flag never changes a command.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

Ui::Ui(UiHooks hooks) : hooks_(std::move(hooks)) {}

Ui::~Ui()
{
    // Widgets go before the announcer they refer to.
    delete window_;
}

void Ui::init()
{
    buildWindow();
    announcer_ = makePlatformAnnouncer(window_);
    window_->installEventFilter(this);
    window_->show();
    // Should the window never be activated (no window manager), speak anyway.
    QTimer::singleShot(firstShownTimeoutMs, this, &Ui::flushFirstAnnouncements);
}

// Announcements made before the window reached the screen reader would be lost: the first
// screen's title and introduction are held until the window is first active.
void Ui::flushFirstAnnouncements()
{
    if (firstShown_)
        return;
    firstShown_ = true;
    const QStringList held = std::exchange(beforeFirstShown_, {});
    for (const QString& text : held)
        announcer_->announce(text);
}

void Ui::buildWindow()
{
    window_ = new QWidget;
    window_->setObjectName(QStringLiteral("velmoraWindow"));
    window_->setWindowTitle(QStringLiteral("Velmora"));
    window_->setLayoutDirection(Qt::RightToLeft);
    window_->resize(760, 640);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(380, 320));
    }
    QPalette black = window_->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::Base, Qt::black);
    window_->setPalette(black);
    window_->setAutoFillBackground(true);

    auto* root = new QVBoxLayout(window_);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);

    auto* top = new QVBoxLayout;
    top->setSpacing(0);
    header_ = new QLabel(QStringLiteral("Velmora"));
    header_->setAccessibleName(QStringLiteral("عنوان الشاشة"));
    header_->setFont(pointFont(window_->font(), 26, true));
    paintText(header_, Qt::yellow);
    coins_ = new QLabel(QStringLiteral(" "));
    coins_->setAccessibleName(QStringLiteral(" "));
    coins_->setFont(pointFont(window_->font(), 18));
    paintText(coins_, Qt::white);
    rightAlign(header_);
    rightAlign(coins_);
    top->addWidget(header_);
    top->addWidget(coins_);
    root->addLayout(top);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->verticalScrollBar()->setSingleStep(24);
    scroll_->setAccessibleName(QStringLiteral("القائمة"));
    auto* list = new QWidget;
    list->setAccessibleName(QStringLiteral("القائمة"));
    list->setPalette(black);
    list->setAutoFillBackground(true);
    host_ = new QVBoxLayout(list);
    host_->setContentsMargins(0, 0, 0, 0);
    host_->setSpacing(0);
    scroll_->setWidget(list);
    scroll_->viewport()->setPalette(black);
    scroll_->viewport()->setAutoFillBackground(true);
    root->addWidget(scroll_, 1);

    status_ = new QLabel(QStringLiteral(" "));
    status_->setAccessibleName(QStringLiteral("آخر إعلان"));
    status_->setFont(pointFont(window_->font(), 16));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    paintText(status_, QColor(211, 211, 211));
    rightAlign(status_);
    root->addWidget(status_);
}

// ---- screen model ----

void Ui::show(std::shared_ptr<Screen> screen, bool push)
{
    if (!screen)
        return;
    // Kept alive until the hook has seen it, though a screen replaced without a push goes.
    const std::shared_ptr<Screen> previous = current_;
    if (push) {
        if (current_)
            stack_.append(current_);
        playSound(QStringLiteral("open"));
    }
    current_ = std::move(screen);
    render(-1);
    if (hooks_.screenShown)
        hooks_.screenShown(previous.get(), *current_);

    const QString title = current_->title();
    const QString intro = current_->intro();
    say(intro.isEmpty() ? title : title + QStringLiteral(". ") + intro, false);
}

void Ui::back()
{
    playSound(QStringLiteral("close"));
    if (current_) {
        if (auto onBack = current_->onBack()) {
            onBack();
            return;
        }
    }
    if (!stack_.isEmpty())
        show(stack_.takeLast());
}

void Ui::refresh()
{
    render(focusedIndex());
}

void Ui::refreshKeepingText()
{
    render(focusedIndex(), true);
}

void Ui::clearStack()
{
    stack_.clear();
}

QString Ui::field(const QString& key) const
{
    QLineEdit* edit = inputs_.value(key);
    return edit ? edit->text() : QString();
}

int Ui::focusedIndex() const
{
    QWidget* focused = window_ ? window_->focusWidget() : nullptr;
    if (!focused)
        focused = QApplication::focusWidget();
    return focused ? int(focusables_.indexOf(focused)) : -1;
}

void Ui::render(int keptIndex, bool keepText)
{
    if (!current_ || !window_)
        return;
    const QString title = current_->title();
    header_->setText(title);
    header_->setAccessibleName(title);
    window_->setWindowTitle(title + QStringLiteral(" - Velmora"));

    // What is typed and where the cursor stands, by field key.
    QHash<QString, std::pair<QString, int>> typed;
    if (keepText) {
        for (auto it = inputs_.cbegin(); it != inputs_.cend(); ++it)
            typed.insert(it.key(), {it.value()->text(), it.value()->cursorPosition()});
    }
    inputs_.clear();
    focusables_.clear();

    auto* page = new QWidget;
    page->setAccessibleName(QStringLiteral("القائمة"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (QWidget* visual = current_->makeVisual()) {
        visual->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(visual);
        layout->addSpacing(6);
    }
    const QList<Row> rows = current_->rows();
    for (const Row& row : rows) {
        QWidget* widget = nullptr;
        if (const Btn* btn = std::get_if<Btn>(&row)) {
            widget = makeButton(*btn);
            focusables_.append(widget);
        } else if (const Input* input = std::get_if<Input>(&row)) {
            QLineEdit* edit = nullptr;
            widget = makeField(*input, &edit);
            if (auto kept = typed.constFind(input->key); kept != typed.cend()) {
                edit->setText(kept->first);
                edit->setCursorPosition(kept->second);
            }
            inputs_.insert(input->key, edit);
            focusables_.append(edit);
        }
        layout->addWidget(widget);
        layout->addSpacing(4);
    }
    layout->addStretch(1);

    // The new rows are in place and focused before the old ones go, so focus never falls
    // back to the window and the screen reader does not re-read it.
    QWidget* old = page_;
    host_->addWidget(page);
    page->show();
    page_ = page;

    QWidget* target = nullptr;
    if (!focusables_.isEmpty()) {
        const int index = keptIndex < 0 ? 0 : qBound(0, keptIndex, int(focusables_.size()) - 1);
        target = focusables_.at(index);
        target->setFocus(Qt::OtherFocusReason);
    }
    if (old) {
        host_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }

    // Once the layout has settled: focus again if no row has it (a widget made visible late
    // may have refused it), never taking it back from a row the player has moved to since,
    // and scroll the focused row into view.
    QPointer<QWidget> later(target);
    QTimer::singleShot(0, this, [this, later] {
        if (!later || !focusables_.contains(later.data()))
            return;
        QWidget* shown = later;
        if (focusedIndex() < 0)
            later->setFocus(Qt::OtherFocusReason);
        else
            shown = focusables_.at(focusedIndex());
        scroll_->ensureWidgetVisible(shown->parentWidget() == page_ ? shown
                                                                    : shown->parentWidget());
    });
    emit redrawn();
}

QWidget* Ui::makeButton(const Btn& btn)
{
    auto* button = new RowButton(btn.label, btn.hint);
    button->installEventFilter(this);
    // The action runs after the press has finished, off a copy: it may redraw the screen,
    // which deletes this button.
    auto fn = btn.fn;
    connect(button, &QPushButton::clicked, this, [fn] {
        if (fn)
            fn();
    });
    return button;
}

QWidget* Ui::makeField(const Input& input, QLineEdit** editOut)
{
    auto* panel = new QWidget;
    panel->setAccessibleName(input.label);
    panel->setMaximumSize(2000, 80);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);

    auto* caption = new QLabel(input.label);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(pointFont(panel->font(), 18));
    paintText(caption, Qt::white);
    rightAlign(caption);

    auto* edit = new QLineEdit;
    edit->setAccessibleName(input.label);
    edit->setFont(pointFont(panel->font(), 20));
    edit->setLayoutDirection(Qt::RightToLeft);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (input.password)
        edit->setEchoMode(QLineEdit::Password);
    caption->setBuddy(edit);
    edit->installEventFilter(this);

    layout->addWidget(caption);
    layout->addWidget(edit);
    *editOut = edit;
    return panel;
}

bool Ui::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::WindowActivate && !firstShown_) {
        // The screen reader reads the window and its focus first; speak after that.
        QTimer::singleShot(firstShownDelayMs, this, &Ui::flushFirstAnnouncements);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !focusables_.contains(widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Down) {
        moveFocus(widget, 1);
        return true;
    }
    if (key->key() == Qt::Key_Up) {
        moveFocus(widget, -1);
        return true;
    }
    if (isEnter(key->key())) {
        enterFrom(widget);
        return true;
    }
    return false;
}

void Ui::moveFocus(QWidget* from, int step)
{
    const int count = int(focusables_.size());
    const int index = int(focusables_.indexOf(from));
    if (count == 0 || index < 0)
        return;
    QWidget* next = focusables_.at((index + step + count) % count);
    next->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(next);
}

void Ui::enterFrom(QWidget* from)
{
    if (auto* button = qobject_cast<QPushButton*>(from)) {
        button->click();
        return;
    }
    // In a text field Enter acts on the next row: a button is pressed, a field is focused.
    const int index = int(focusables_.indexOf(from));
    if (index < 0 || index + 1 >= focusables_.size())
        return;
    QWidget* next = focusables_.at(index + 1);
    if (auto* button = qobject_cast<QPushButton*>(next))
        button->click();
    else
        next->setFocus(Qt::OtherFocusReason);
}

// ---- speech ----

namespace {

// The text as announced and logged: whole when short, else its start, cut at a space near the
// limit (never inside a surrogate pair), copied so that no entry keeps a long text alive.
QString bounded(const QString& text)
{
    if (text.size() <= Ui::announcementLimit)
        return text;
    qsizetype cut = Ui::announcementLimit;
    const qsizetype space = QStringView(text).first(cut + 1).lastIndexOf(u' ');
    if (space > cut - 100)
        cut = space;
    else if (text.at(cut - 1).isHighSurrogate())
        --cut;
    QString out;
    out.reserve(cut + Ui::cutMarker.size());
    out.append(QStringView(text).first(cut));
    out.append(Ui::cutMarker);
    return out;
}

// The log keeps the newest logLimit entries.
void appendToLog(QStringList& log, const QString& text)
{
    log.append(text);
    while (log.size() > Ui::logLimit)
        log.removeFirst();
}

} // namespace

void Ui::say(const QString& whole, bool record)
{
    const QString text = bounded(whole);
    if (record)
        appendToLog(log_, text);
    if (!status_) {
        emit said(text, record);
        return;
    }
    // Qt sends the name-change event itself; a second one by hand would be spoken twice. The
    // name goes first: a label without a name sends one more when its text changes.
    status_->setAccessibleName(text);
    status_->setAccessibleDescription(text);
    status_->setText(text);
    QAccessibleEvent visibleData(status_, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&visibleData);
    if (announcer_) {
        if (firstShown_)
            announcer_->announce(text);
        else
            beforeFirstShown_.append(text);
    }
    emit said(text, record);
}

void Ui::logOnly(const QString& text)
{
    appendToLog(log_, bounded(text));
}

void Ui::announceScreen()
{
    if (!current_)
        return;
    QStringList parts;
    for (const Row& row : current_->rows()) {
        if (const Btn* btn = std::get_if<Btn>(&row))
            parts.append(btn->label);
        else if (const Input* input = std::get_if<Input>(&row))
            parts.append(QStringLiteral("حقل ") + input->label);
    }
    say(current_->title() + QStringLiteral(". ") + parts.join(QStringLiteral(". ")) +
            QStringLiteral(". للتنقل استخدم الأسهم، وللضغط زر المسافة أو الإدخال"),
        false);
}

// ---- window ----

void Ui::setCoins(int n)
{
    const QString text = fill(QStringLiteral("العملات: {n}"), {{u"n", n}});
    coins_->setText(text);
    coins_->setAccessibleName(text);
}

void Ui::playSound(const QString& event)
{
    if (hooks_.playSound)
        hooks_.playSound(event);
}

void Ui::setRealtimeKeyHook(std::function<bool(QKeyEvent*)> hook)
{
    realtimeHook_ = std::move(hook);
}

} // namespace velmora
