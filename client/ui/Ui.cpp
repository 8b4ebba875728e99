#include "ui/Ui.h"

#include "platform/Announcer.h"
#include "ui/Colours.h"
#include "ui/Format.h"
#include "ui/PasswordField.h"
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

constexpr int visualGap = 6;
constexpr int rowGap = 4;

// A widget that leaves the window: hidden at once, deleted later (it may be the button whose
// press is running). Its place shrinks to nothing first: a child's deletion repaints the place
// it had, where other rows stand by then. (Taking it out of its parent instead would restyle a
// whole page of rows for nothing.)
void discard(QWidget* widget)
{
    widget->hide();
    widget->setGeometry(QRect());
    widget->deleteLater();
}

// A text as one part of an identity, its length before it (two UTF-16 units, so exact for any
// length): no two different rows read alike, whatever their texts hold.
void addPart(QString& identity, QChar tag, const QString& text)
{
    const auto size = quint32(text.size());
    identity += tag;
    identity += QChar(char16_t(size >> 16));
    identity += QChar(char16_t(size & 0xFFFF));
    identity += text;
}

// Who each row is at this redraw: the id its screen gave it, else its kind and label (for a
// field also its key and whether it hides what is typed), told apart from rows alike by their
// order among them.
QStringList identities(const QList<Row>& rows)
{
    QStringList out;
    out.reserve(rows.size());
    QHash<QString, int> alike;
    alike.reserve(rows.size());
    for (const Row& row : rows) {
        QString identity;
        if (const Btn* btn = std::get_if<Btn>(&row)) {
            const QString& name = btn->id.isEmpty() ? btn->label : btn->id;
            identity.reserve(3 + name.size());
            addPart(identity, btn->id.isEmpty() ? u'b' : u'B', name);
        } else if (const Input* input = std::get_if<Input>(&row)) {
            const QString& name = input->id.isEmpty() ? input->label : input->id;
            identity.reserve(6 + input->key.size() + name.size());
            addPart(identity, input->password ? u'p' : u't', input->key);
            addPart(identity, input->id.isEmpty() ? u'l' : u'i', name);
        }
        if (const int before = alike[identity]++; before > 0)
            identity += u'#' + QString::number(before);
        out.append(identity);
    }
    return out;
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
    installAccessibilityGuard();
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
    QStringList held = std::exchange(beforeFirstShown_, {});
    // The screen reader has just read the window's title, "Velmora": a first screen of that
    // name is not named twice.
    const QString name = window_->windowTitle();
    const QString named = name + QStringLiteral(". ");
    if (!held.isEmpty() && held.first() == name)
        held.removeFirst();
    else if (!held.isEmpty() && held.first().startsWith(named))
        held.first().remove(0, named.size());
    for (const QString& text : std::as_const(held))
        announcer_->announce(text);
    if (current_)
        showTitle();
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
    if (window_) {
        showTitle();
        const QList<Row> rows = current_->rows();
        rebuild(-1, false, rows, identities(rows), true);
    }
    if (hooks_.screenShown)
        hooks_.screenShown(previous.get(), *current_);

    const QString title = current_->title();
    const QString intro = current_->intro();
    say(intro.isEmpty() ? title : title + QStringLiteral(". ") + intro, false);
    // The new screen's name is told before its first row: the focus comes after the layout
    // has settled, once the announcement is on its way.
    if (window_)
        QTimer::singleShot(0, this, &Ui::landFocus);
}

// The focus of a newly shown screen: on its row, then the page it replaced goes.
void Ui::landFocus()
{
    QWidget* old = std::exchange(leaving_, nullptr);
    QWidget* target = std::exchange(landing_, nullptr);
    if (target && focusables_.contains(target) && focusedIndex() < 0)
        target->setFocus(Qt::OtherFocusReason);
    else if (!target && old && old->isAncestorOf(QApplication::focusWidget()))
        window_->setFocus(Qt::OtherFocusReason); // no row to take it from the page that goes
    if (old) {
        host_->removeWidget(old);
        discard(old);
    }
    settleFocus(target);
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
    redraw(false);
}

void Ui::refreshKeepingText()
{
    redraw(true);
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

void Ui::showTitle()
{
    const QString title = current_->title();
    // A text set again unchanged would be one more event for the screen reader to work through.
    if (header_->text() != title)
        header_->setText(title);
    if (header_->accessibleName() != title)
        header_->setAccessibleName(title);
    // Until the window first reaches the screen reader it is just "Velmora", so the start is
    // heard as the program's name, then the screen.
    if (firstShown_)
        window_->setWindowTitle(title + QStringLiteral(" - Velmora"));
}

// What is typed and where the cursor stands, by field key.
Ui::TypedText Ui::typedText() const
{
    TypedText typed;
    for (auto it = inputs_.cbegin(); it != inputs_.cend(); ++it)
        typed.insert(it.key(), {it.value()->text(), it.value()->cursorPosition()});
    return typed;
}

// A new page of widgets (a new screen, or a redraw with nothing to keep), focused before the
// old page goes.
void Ui::rebuild(int keptIndex, bool keepText, const QList<Row>& rows, const QStringList& ids,
                 bool newScreen)
{
    const TypedText typed = keepText ? typedText() : TypedText();
    drawn_.clear();

    auto* page = new QWidget;
    page->setAccessibleName(QStringLiteral("القائمة"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    visual_ = current_->makeVisual();
    if (visual_) {
        visual_->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(visual_);
        layout->addSpacing(visualGap);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        drawn_.append(makeRow(rows.at(i), ids.at(i), page, typed));
        layout->addWidget(drawn_.last().widget);
        layout->addSpacing(rowGap);
    }
    layout->addStretch(1);
    indexRows(rows);

    // The new rows are in place and focused before the old ones go, so focus never falls
    // back to the window and the screen reader does not re-read it.
    QWidget* old = page_;
    host_->addWidget(page);
    page->show();
    page_ = page;

    QWidget* target = nullptr;
    if (!focusables_.isEmpty())
        target = focusables_.at(qBound(0, keptIndex, int(focusables_.size()) - 1));
    // A page still waiting to hand over the focus goes now; the one just replaced stays
    // (holding the focus, so it never falls back to the window) until the new screen's
    // focus lands.
    if (QWidget* waiting = std::exchange(leaving_, nullptr)) {
        host_->removeWidget(waiting);
        discard(waiting);
    }
    if (newScreen) {
        landing_ = target;
        leaving_ = old;
        emit redrawn();
        return;
    }
    landing_ = nullptr;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    if (old) {
        host_->removeWidget(old);
        discard(old);
    }
    settleFocus(target);
    emit redrawn();
}

// The same screen drawn again over its own widgets: a row that keeps its identity keeps its
// widget and changes only what differs in it, so an unchanged row sends the screen reader
// nothing, and the focus and the text being typed stay where they are without being moved
// back. Only rows that came, went or moved change the list.
void Ui::redraw(bool keepText)
{
    if (!current_ || !window_)
        return;
    const int keptIndex = focusedIndex();
    QWidget* hadFocus = keptIndex >= 0 ? focusables_.at(keptIndex) : nullptr;
    showTitle();
    const QList<Row> rows = current_->rows();
    const QStringList ids = identities(rows);

    QHash<QString, qsizetype> drawnAt;
    drawnAt.reserve(drawn_.size());
    for (qsizetype i = 0; i < drawn_.size(); ++i)
        drawnAt.insert(drawn_.at(i).identity, i);
    QList<qsizetype> from(rows.size(), -1);
    QList<bool> kept(drawn_.size(), false);
    bool anyKept = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (auto at = drawnAt.constFind(ids.at(i)); at != drawnAt.cend()) {
            from[i] = *at;
            kept[*at] = true;
            anyKept = true;
        }
    }
    // With nothing to keep a fresh page costs less than replacing every row one by one.
    if (!page_ || (!anyKept && !drawn_.isEmpty())) {
        rebuild(keptIndex, keepText, rows, ids, false);
        return;
    }
    const TypedText typed = keepText ? typedText() : TypedText();
    auto* layout = static_cast<QVBoxLayout*>(page_->layout());

    // The picture is made anew at each redraw (a screen that hands back the one it gave before
    // keeps it).
    QWidget* picture = current_->makeVisual();
    if (visual_) {
        const int at = layout->indexOf(visual_);
        delete layout->takeAt(at);
        delete layout->takeAt(at); // its gap
        if (visual_ != picture)
            discard(visual_);
    }
    visual_ = picture;
    if (visual_) {
        visual_->setFocusPolicy(Qt::NoFocus);
        layout->insertWidget(0, visual_);
        layout->insertSpacing(1, visualGap);
    }
    const int firstRow = visual_ ? 2 : 0;

    // Rows that went leave the list with the gap after each; they are hidden once the focus
    // has moved off them.
    QList<QWidget*> gone;
    for (qsizetype i = 0; i < drawn_.size(); ++i) {
        if (kept.at(i))
            continue;
        QWidget* widget = drawn_.at(i).widget;
        const int at = layout->indexOf(widget);
        delete layout->takeAt(at);
        delete layout->takeAt(at);
        gone.append(widget);
    }

    QList<DrawnRow> next;
    next.reserve(rows.size());
    QList<bool> placed(rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (from.at(i) >= 0) {
            next.append(drawn_.at(from.at(i)));
            updateRow(next.last(), rows.at(i), keepText);
        } else {
            next.append(makeRow(rows.at(i), ids.at(i), page_, typed));
            placed[i] = true;
        }
    }
    // Each row to its place in the list: a new row goes in, a kept row found further down is
    // brought up; rows already in place are not touched.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const int at = firstRow + 2 * int(i);
        QWidget* widget = next.at(i).widget;
        if (QLayoutItem* item = layout->itemAt(at); item && item->widget() == widget)
            continue;
        if (!placed.at(i)) {
            const int was = layout->indexOf(widget);
            delete layout->takeAt(was);
            delete layout->takeAt(was);
            placed[i] = true;
        }
        layout->insertWidget(at, widget);
        layout->insertSpacing(at + 1, rowGap);
    }
    // The screen reader lists a page's children in their own order, and Tab follows the focus
    // chain: both follow the rows that were placed.
    bool reordered = false;
    for (qsizetype i = next.size() - 1; i >= 0; --i) {
        if (!placed.at(i))
            continue;
        reordered = true;
        if (i + 1 < next.size())
            next.at(i).widget->stackUnder(next.at(i + 1).widget);
        else
            next.at(i).widget->raise();
    }
    if (visual_ && !next.isEmpty())
        visual_->stackUnder(next.first().widget);
    drawn_ = std::move(next);
    indexRows(rows);
    if (reordered) {
        for (qsizetype i = 1; i < focusables_.size(); ++i)
            QWidget::setTabOrder(focusables_.at(i - 1), focusables_.at(i));
    }
    // Each widget shown lays out its parent at once: with the layout held, the new rows cost
    // one pass, not one each.
    layout->setEnabled(false);
    for (qsizetype i = 0; i < drawn_.size(); ++i) {
        if (from.at(i) < 0)
            drawn_.at(i).widget->show();
    }
    if (visual_)
        visual_->show();
    layout->setEnabled(true);
    layout->activate();

    QWidget* target = hadFocus;
    if (!hadFocus || !focusables_.contains(hadFocus)) {
        target = nullptr;
        if (!focusables_.isEmpty()) {
            target = focusables_.at(qBound(0, keptIndex, int(focusables_.size()) - 1));
            target->setFocus(Qt::OtherFocusReason);
        }
    }
    for (QWidget* widget : std::as_const(gone))
        discard(widget);
    settleFocus(target);
    emit redrawn();
}

Ui::DrawnRow Ui::makeRow(const Row& row, const QString& identity, QWidget* page,
                         const TypedText& typed)
{
    DrawnRow drawn;
    drawn.identity = identity;
    if (const Btn* btn = std::get_if<Btn>(&row)) {
        drawn.button = makeButton(*btn, page);
        drawn.widget = drawn.button;
    } else if (const Input* input = std::get_if<Input>(&row)) {
        drawn.widget = makeField(*input, page, &drawn.caption, &drawn.edit);
        if (auto kept = typed.constFind(input->key); kept != typed.cend()) {
            drawn.edit->setText(kept->first);
            drawn.edit->setCursorPosition(kept->second);
        }
    }
    return drawn;
}

// A kept row takes the new row's texts and action; a setter changes nothing, and tells the
// screen reader nothing, when its text is the same.
void Ui::updateRow(DrawnRow& drawn, const Row& row, bool keepText)
{
    if (const Btn* btn = std::get_if<Btn>(&row)) {
        drawn.button->setLabel(btn->label);
        drawn.button->setHint(btn->hint);
        drawn.button->setAction(btn->fn);
    } else if (const Input* input = std::get_if<Input>(&row)) {
        if (drawn.caption->text() != input->label) {
            drawn.caption->setText(input->label);
            drawn.widget->setAccessibleName(input->label);
            drawn.edit->setAccessibleName(input->label);
        }
        // A redraw the player asked for leaves the field empty, as a new field would be.
        if (!keepText && !drawn.edit->text().isEmpty())
            drawn.edit->clear();
    }
}

// The focusables and the fields by key, in row order, from the drawn rows.
void Ui::indexRows(const QList<Row>& rows)
{
    inputs_.clear();
    focusables_.clear();
    focusables_.reserve(drawn_.size());
    for (qsizetype i = 0; i < drawn_.size(); ++i) {
        const DrawnRow& drawn = drawn_.at(i);
        if (drawn.button) {
            focusables_.append(drawn.button);
        } else if (drawn.edit) {
            focusables_.append(drawn.edit);
            inputs_.insert(std::get<Input>(rows.at(i)).key, drawn.edit);
        }
    }
}

// Once the layout has settled: focus again if no row has it (a widget made visible late
// may have refused it), never taking it back from a row the player has moved to since,
// and scroll the focused row into view.
void Ui::settleFocus(QWidget* target)
{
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
}

RowButton* Ui::makeButton(const Btn& btn, QWidget* page)
{
    auto* button = new RowButton(btn.label, btn.hint, page);
    button->setAction(btn.fn);
    button->installEventFilter(this);
    // The action runs off a copy: it may redraw the screen, which rebinds this button's action
    // or deletes the button.
    connect(button, &QPushButton::clicked, this, [button] {
        if (const std::function<void()> fn = button->action())
            fn();
    });
    return button;
}

QWidget* Ui::makeField(const Input& input, QWidget* page, QLabel** captionOut, QLineEdit** editOut)
{
    auto* panel = new QWidget(page);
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

    // A password field reads as a mask to assistive technology too.
    QLineEdit* edit = input.password ? new PasswordField : new QLineEdit;
    edit->setAccessibleName(input.label);
    edit->setFont(pointFont(panel->font(), 20));
    edit->setLayoutDirection(Qt::RightToLeft);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setPalette(colours::fieldPalette(edit->palette()));
    edit->setStyleSheet(colours::fieldStyleSheet());
    caption->setBuddy(edit);
    edit->installEventFilter(this);

    layout->addWidget(caption);
    layout->addWidget(edit);
    *captionOut = caption;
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
