// SPDX-License-Identifier: GPL-3.0-or-later
// A redraw of the same screen over its own widgets: which row widgets are kept, what changes in
// them, what the screen reader is told, where the focus and the typed text go.
#include "support/TestRoot.h"

#include "ui/RowButton.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

// Rows in the tables below, one text each: "أ" is a button labelled أ, "أ=ت" the same with
// the hint ت, "أ#1" a button the screen names 1; "[س]" a field labelled س with key س,
// "[س:k]" one with key k, "[*س]" a password field.
QList<Row> rowsFrom(const QStringList& texts)
{
    // Each text is cut at its marks from the outside in. "[س:k]#f" splits at # into the row
    // "[س:k]" and the id f; dropping the brackets leaves "س:k", which gives the label س and the
    // key k.
    RowList r;
    for (const QString& text : texts) {
        const QString shown = text.section(u'#', 0, 0);
        if (shown.startsWith(u'[')) {
            const bool password = shown.startsWith(u"[*");
            // Two characters go from the front for "[*" and one for "[", then the closing bracket
            // from the end.
            const QString inner = shown.mid(password ? 2 : 1).chopped(1);
            const QString label = inner.section(u':', 0, 0);
            r.input(label, inner.contains(u':') ? inner.section(u':', 1) : label, password);
        } else {
            // Without "=" the second section is empty, so the button gets an empty hint.
            r.btn(shown.section(u'=', 0, 0), shown.section(u'=', 1), [] {});
        }
        // The id is set after the row is added, since it names the row just built. A text without
        // # leaves the row unnamed, to be matched by what it shows.
        if (const QString id = text.section(u'#', 1); !id.isEmpty())
            r.id(id);
    }
    return r.take();
}

// A screen whose rows are the texts a test sets.
std::shared_ptr<Screen> screenOf(QStringList* texts)
{
    // The closure keeps the pointer and reads the list anew whenever rows are asked for, so a test
    // changes the screen by assigning to its own list and redrawing. The list must stay alive for
    // as long as a redraw can happen.
    return std::make_shared<SimpleScreen>(QStringLiteral("شاشة"), QString(),
                                          [texts] { return rowsFrom(*texts); });
}

// The widget a focusable belongs to in the list: a button, or a field's panel.
QWidget* rowWidget(QWidget* focusable)
{
    // Focus sits on the line edit, but the panel around it is what stands in the page beside the
    // buttons, so comparisons of kept widgets and their order use the panel.
    return qobject_cast<QLineEdit*>(focusable) ? focusable->parentWidget() : focusable;
}

// Every accessibility event sent while one lives, with the object it concerns.
class A11yEvents
{
public:
    struct Event
    {
        // The guarded pointer turns null if the object dies before the events are examined, so a
        // late look at an old event cannot touch a deleted widget.
        QAccessible::Event type;
        QPointer<QObject> object;
    };

    A11yEvents()
    {
        // On the offscreen platform only this switches accessibility on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        // The update handler is a plain function without a context argument, so it finds its
        // object through this static pointer. It is set before the handler is installed, and only
        // one A11yEvents may live at a time.
        recorder = this;
        QAccessible::installUpdateHandler(&record);
    }
    ~A11yEvents()
    {
        // The handler goes first: an event arriving after the pointer was cleared would be
        // recorded through null.
        QAccessible::installUpdateHandler(nullptr);
        recorder = nullptr;
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }

    QList<Event> events;

private:
    static void record(QAccessibleEvent* event)
    {
        // A widget being destroyed is not looked at.
        QObject* object = event->type() == QAccessible::ObjectDestroyed ? nullptr : event->object();
        // Only the type and the object are stored, not the text. Whoever describes the event later
        // reads the text the object has by then.
        recorder->events.append({event->type(), object});
    }
    static inline A11yEvents* recorder = nullptr;
};

// An event as the screen reader reads it: "name TEXT", "description TEXT" or its number.
QString describe(const A11yEvents::Event& event)
{
    // The text is read now, not when the event was sent. Several name changes of one object
    // therefore all read as its final name, which is why a test may expect the same line more than
    // once.
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(event.object.data());
    if (event.type == QAccessible::NameChanged && object)
        return QStringLiteral("name ") + object->text(QAccessible::Name);
    if (event.type == QAccessible::DescriptionChanged && object)
        return QStringLiteral("description ") + object->text(QAccessible::Description);
    return QStringLiteral("event 0x%1").arg(int(event.type), 0, 16);
}

// Walks up the parents, counting the object itself, so an event on a field or its caption belongs
// to the row's panel. A null object is within nothing.
bool within(QObject* object, QWidget* widget)
{
    for (; object; object = object->parent()) {
        if (object == widget)
            return true;
    }
    return false;
}

} // namespace

// Each test shows a screen, changes what that screen returns, redraws it through
// refreshKeepingText or refresh, and compares the widgets before and after. The slots ending in
// _data supply the cases for the slot of the same name.
class TestRedraw : public QObject
{
    Q_OBJECT

private slots:
    // The cases spell out when a row counts as the same one. A named row is matched by its id,
    // whatever its label has become; an unnamed one needs the same kind, label and, for a field,
    // key. The hint takes no part, so a new hint alone keeps the widget.
    void rowsKeepTheirWidgets_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // For each row after, the row before whose widget it keeps, or -1 for a new widget.
        QTest::addColumn<QList<int>>("keeps");
        // What the screen reader is told about the kept rows.
        QTest::addColumn<QStringList>("told");

        const QStringList abc{QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")};
        QTest::newRow("same rows") << QStringList{u"أ=تلميح"_qs, u"ب"_qs, u"[س]"_qs}
                                   << QStringList{u"أ=تلميح"_qs, u"ب"_qs, u"[س]"_qs}
                                   << QList<int>{0, 1, 2} << QStringList{};
        // In "keeps", {0, -1, 2} reads: the first and third rows keep the widgets of rows 0 and 2,
        // the middle one is new. Without an id, a changed label makes a different row.
        QTest::newRow("one label changed") << abc << QStringList{u"أ"_qs, u"ب٢"_qs, u"ج"_qs}
                                           << QList<int>{0, -1, 2} << QStringList{};
        // The same change of label as in the case before, but the id 2 ties old and new together,
        // so the widget stays and its new name is told.
        QTest::newRow("one label changed on a named row")
            << QStringList{u"أ#1"_qs, u"ب#2"_qs, u"ج#3"_qs}
            << QStringList{u"أ#1"_qs, u"ب٢#2"_qs, u"ج#3"_qs} << QList<int>{0, 1, 2}
            << QStringList{u"name ب٢"_qs};
        QTest::newRow("one hint changed")
            << QStringList{u"أ=١"_qs, u"ب=٢"_qs} << QStringList{u"أ=١"_qs, u"ب=٣"_qs}
            << QList<int>{0, 1} << QStringList{u"description ٣"_qs};
        // Three name events are expected from the one field row. They read alike because the text
        // is taken after the redraw has finished.
        QTest::newRow("a named field relabelled")
            << QStringList{u"أ"_qs, u"[س:k]#f"_qs} << QStringList{u"أ"_qs, u"[ص:k]#f"_qs}
            << QList<int>{0, 1} << QStringList{u"name ص"_qs, u"name ص"_qs, u"name ص"_qs};
        QTest::newRow("a row added in the middle")
            << abc << QStringList{u"أ"_qs, u"د"_qs, u"ب"_qs, u"ج"_qs} << QList<int>{0, -1, 1, 2}
            << QStringList{};
        QTest::newRow("a row removed from the middle")
            << abc << QStringList{u"أ"_qs, u"ج"_qs} << QList<int>{0, 2} << QStringList{};
        // Moving kept widgets to new positions is silent: no name or description changes, so
        // nothing is told.
        QTest::newRow("rows reordered") << abc << QStringList{u"ب"_qs, u"أ"_qs, u"ج"_qs}
                                        << QList<int>{1, 0, 2} << QStringList{};
        // Rows alike are matched in order: the first left keeps the first widget.
        QTest::newRow("rows alike told apart by order")
            << QStringList{u"أ=١"_qs, u"أ=٢"_qs, u"ب"_qs} << QStringList{u"أ=٢"_qs, u"ب"_qs}
            << QList<int>{0, 2} << QStringList{u"description ٢"_qs};
        // The label matches but the kind does not: a field's panel cannot serve as a button.
        QTest::newRow("a field becomes a button of its label")
            << QStringList{u"أ"_qs, u"[س]"_qs} << QStringList{u"أ"_qs, u"س"_qs} << QList<int>{0, -1}
            << QStringList{};
        QTest::newRow("a field starts hiding what is typed")
            << QStringList{u"أ"_qs, u"[س]"_qs} << QStringList{u"أ"_qs, u"[*س]"_qs}
            << QList<int>{0, -1} << QStringList{};
        // The label still matches, yet the key is what a field's text is looked up by, so another
        // key means another field.
        QTest::newRow("a field's key changes")
            << QStringList{u"أ"_qs, u"[س:a]"_qs} << QStringList{u"أ"_qs, u"[س:b]"_qs}
            << QList<int>{0, -1} << QStringList{};
        QTest::newRow("every row new")
            << abc << QStringList{u"د"_qs, u"ه"_qs} << QList<int>{-1, -1} << QStringList{};
        // The two empty cases check the redraw when there is no widget to match and when there is
        // no row to match it with.
        QTest::newRow("from no rows")
            << QStringList{} << abc << QList<int>{-1, -1, -1} << QStringList{};
        QTest::newRow("to no rows") << abc << QStringList{} << QList<int>{} << QStringList{};
    }
    // The widgets are noted first, then the redraw runs with the accessibility recorder on. After
    // that come the checks of identity, texts, order, events and deletion; the deletion check must
    // come late because it destroys objects the earlier ones look at.
    void rowsKeepTheirWidgets()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QList<int>, keeps);
        QFETCH(QStringList, told);
        TestRoot t;
        QStringList texts = before;
        t.ui().show(screenOf(&texts));
        t.settle();
        // Indexed like the rows before, so that keeps.at(i) can be used directly as an index into
        // this list.
        QList<QWidget*> old;
        for (QWidget* focusable : t.ui().focusables())
            old.append(rowWidget(focusable));

        // Everything in the window before the redraw. Events from widgets not listed here come
        // from new ones and are left out of the count.
        const QList<QWidget*> existing = t.ui().window()->findChildren<QWidget*>();
        // Created only after the first showing has settled, so the events recorded are those of
        // the redraw alone.
        A11yEvents a11y;
        texts = after;
        t.ui().refreshKeepingText();
        t.settle();

        const QList<QWidget*>& now = t.ui().focusables();
        const QList<Row> rows = rowsFrom(after);
        // Equal sizes are required before the loop, which uses one index for the focusables, the
        // rows and the expected keeps.
        QCOMPARE(now.size(), rows.size());
        QList<QWidget*> kept;
        for (qsizetype i = 0; i < now.size(); ++i) {
            QWidget* widget = rowWidget(now.at(i));
            const int keep = keeps.at(i);
            if (keep >= 0) {
                QVERIFY2(widget == old.at(keep), qPrintable(QStringLiteral("row %1 should keep "
                                                                           "the widget of row %2")
                                                                .arg(i)
                                                                .arg(keep)));
                kept.append(widget);
            } else {
                QVERIFY2(!old.contains(widget),
                         qPrintable(QStringLiteral("row %1 should have a new widget").arg(i)));
            }
            // Whatever was kept or made, the widgets say what the rows say.
            if (const Btn* btn = std::get_if<Btn>(&rows.at(i))) {
                QCOMPARE(now.at(i)->accessibleName(), btn->label);
                QCOMPARE(now.at(i)->accessibleDescription(), btn->hint);
                // The button's own label and its accessible name are compared separately, so a
                // kept row that updated one and left the other stale would be caught.
                QCOMPARE(qobject_cast<RowButton*>(now.at(i))->label(), btn->label);
            } else {
                const Input& input = std::get<Input>(rows.at(i));
                QCOMPARE(now.at(i)->accessibleName(), input.label);
                // The caption is a label inside the panel beside the field. It has to follow the
                // row as well, or a kept field would be read with one name and shown with another.
                QCOMPARE(widget->findChild<QLabel*>()->text(), input.label);
                QVERIFY2(t.ui().inputs().value(input.key) == now.at(i),
                         "the field is found under its key");
            }
        }
        // Two lists of the same widgets: the raw pointers to tell whose events are whose, the
        // guarded ones to see later whether the widgets were deleted.
        QList<QWidget*> gone;
        QList<QPointer<QWidget>> goneWatch;
        for (qsizetype i = 0; i < old.size(); ++i) {
            // A row before whose index no row after claims has gone. With three rows and keeps {0,
            // 2}, index 1 is the one.
            if (!keeps.contains(int(i))) {
                gone.append(old.at(i));
                goneWatch.append(old.at(i));
            }
        }

        // The screen reader lists the page's children, and Tab walks the focus chain: both in
        // row order, as the arrow keys go.
        if (!now.isEmpty()) {
            // Rows are direct children of the page, so any row's parent gives it.
            QWidget* page = rowWidget(now.first())->parentWidget();
            QList<QWidget*> listed;
            // The order of children() is the order in which assistive tools walk the page.
            // Requiring exact equality also rules out a visible child that is not a row;
            // explicitly hidden ones are passed over.
            for (QObject* child : page->children()) {
                if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
                    listed.append(widget);
            }
            QList<QWidget*> inRowOrder;
            for (QWidget* focusable : now)
                inRowOrder.append(rowWidget(focusable));
            QCOMPARE(listed, inRowOrder);
            // The focus chain is a ring that also runs through panels, captions and other widgets,
            // so those are skipped. The walk ends when it is back at the first row or has met as
            // many as there are rows.
            QList<QWidget*> tabbed{now.first()};
            for (QWidget* w = now.first()->nextInFocusChain();
                 w != now.first() && tabbed.size() < now.size(); w = w->nextInFocusChain()) {
                if (now.contains(w))
                    tabbed.append(w);
            }
            QCOMPARE(tabbed, now);
        }

        // Kept rows tell the screen reader only the texts that changed; rows that came or went
        // (and a page made anew) say what they will, and nothing else says anything: not the
        // header, not the window, not the list.
        QStringList toldOfKept;
        for (const A11yEvents::Event& event : a11y.events) {
            QObject* object = event.object.data();
            // True when the event's object is one of these widgets or lies inside one.
            auto ofAny = [object](const QList<QWidget*>& widgets) {
                return std::any_of(widgets.cbegin(), widgets.cend(),
                                   [object](QWidget* w) { return within(object, w); });
            };
            // Skipped are events whose object is destroyed or was null, those of widgets made by
            // the redraw, and those from rows that went away.
            if (!object || !existing.contains(object) || ofAny(gone))
                continue;
            // What remains must come from a kept row or from a hidden widget that still holds row
            // buttons, which is a page put out of sight. An event from anywhere else in the window
            // fails the test.
            auto* widget = qobject_cast<QWidget*>(object);
            if (ofAny(kept))
                toldOfKept.append(describe(event));
            else if (!(widget && widget->isHidden() && widget->findChild<RowButton*>()))
                QFAIL(qPrintable(QStringLiteral("the screen reader is told of a %1: %2")
                                     .arg(QString::fromLatin1(object->metaObject()->className()),
                                          describe(event))));
        }
        // Deferred deletions may not have run yet, so they are carried out here. This waits until
        // the events are sorted, because deletion empties their guarded pointers and would leave
        // dead addresses in the list of gone widgets.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget>& widget : std::as_const(goneWatch))
            QVERIFY2(!widget, "a row that went should take its widget with it");
        // Compared as a list, so the number and the order of the events count too.
        QCOMPARE(toldOfKept, told);
    }

    // "focused" is an index into the rows before, "focusedAfter" the accessible name expected
    // afterwards, and "moved" tells whether any change of focus may be seen.
    void focusStaysWithItsRow_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("focusedAfter");
        QTest::addColumn<bool>("moved");
        const QStringList abcd{u"أ"_qs, u"ب"_qs, u"ج"_qs, u"د"_qs};
        // The focused row ج goes from index 2 to index 0. The focus follows the widget and not the
        // index, so no change is reported.
        QTest::newRow("rows above vanish")
            << abcd << 2 << QStringList{u"ج"_qs, u"د"_qs} << u"ج"_qs << false;
        QTest::newRow("rows come above")
            << abcd << 1 << QStringList{u"س"_qs, u"ص"_qs, u"أ"_qs, u"ب"_qs} << u"ب"_qs << false;
        // The id keeps the widget under a new label, so the focus has a new name without having
        // moved.
        QTest::newRow("a named row renamed")
            << QStringList{u"أ#1"_qs, u"ب#2"_qs} << 1 << QStringList{u"أ#1"_qs, u"ب٢#2"_qs}
            << u"ب٢"_qs << false;
        QTest::newRow("a field among moving rows")
            << QStringList{u"أ"_qs, u"[س]"_qs} << 1 << QStringList{u"ب"_qs, u"أ"_qs, u"[س]"_qs}
            << u"س"_qs << false;
        // A focused row that is gone leaves the focus at its position.
        QTest::newRow("the focused row relabelled")
            << abcd << 1 << QStringList{u"أ"_qs, u"ب٢"_qs, u"ج"_qs, u"د"_qs} << u"ب٢"_qs << true;
        // Index 1 was ب and is now ج, so the focus lands on ج.
        QTest::newRow("the focused row vanishes")
            << abcd << 1 << QStringList{u"أ"_qs, u"ج"_qs, u"د"_qs} << u"ج"_qs << true;
        // Index 3 lies beyond the two rows left, so the last one, at index 1, takes the focus.
        QTest::newRow("the focused last row vanishes")
            << abcd << 3 << QStringList{u"أ"_qs, u"ب"_qs} << u"ب"_qs << true;
    }
    void focusStaysWithItsRow()
    {
        QFETCH(QStringList, before);
        QFETCH(int, focused);
        QFETCH(QStringList, after);
        QFETCH(QString, focusedAfter);
        QFETCH(bool, moved);
        TestRoot t;
        QStringList texts = before;
        t.ui().show(screenOf(&texts));
        t.settle();
        // The focus is placed before the watch starts, which keeps this first move out of the
        // trail.
        t.ui().focusables().at(focused)->setFocus();
        QStringList trail;
        // The lambda writes to a local list and the connection belongs to the application object,
        // so it has to be cut before the test returns. Otherwise a focus change while the window
        // is torn down would write to a dead list.
        auto watch = connect(qApp, &QApplication::focusChanged, [&trail](QWidget*, QWidget* now) {
            // A moment without any focus is recorded too, so a detour through nothing shows up as
            // an extra entry.
            trail.append(now ? now->accessibleName() : QStringLiteral("<none>"));
        });

        texts = after;
        t.ui().refreshKeepingText();
        t.settle();
        disconnect(watch);
        QWidget* now = QApplication::focusWidget();
        QCOMPARE(now ? now->accessibleName() : QString(), focusedAfter);
        // Straight to the new row, never through the window; not at all when the row stayed.
        QCOMPARE(trail, moved ? QStringList{focusedAfter} : QStringList{});
    }

    // "sameField" concerns the widget, "text" and "cursor" what it holds. They vary independently:
    // a plain refresh keeps the widget but empties it, while a relabelled field gets a new widget
    // and still receives the old text through its key.
    void typedTextAcrossRedraws_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("keepText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("sameField");
        QTest::newRow("a message redraw")
            << QStringList{u"أ"_qs, u"[الاسم:name]"_qs} << true << u"سارة علي"_qs << 3 << true;
        // The rows are unchanged, so the field is the same one, now empty and with its cursor at
        // 0.
        QTest::newRow("a refresh the player asked for")
            << QStringList{u"أ"_qs, u"[الاسم:name]"_qs} << false << QString() << 0 << true;
        QTest::newRow("rows come above the field")
            << QStringList{u"ب"_qs, u"أ"_qs, u"[الاسم:name]"_qs} << true << u"سارة علي"_qs << 3
            << true;
        // The new label prevents a match, so a new field is made. Text and cursor are carried over
        // under the key "name".
        QTest::newRow("the field relabelled, its key kept")
            << QStringList{u"أ"_qs, u"[الاسم الكامل:name]"_qs} << true << u"سارة علي"_qs << 3
            << false;
        QTest::newRow("the field relabelled on a refresh")
            << QStringList{u"أ"_qs, u"[الاسم الكامل:name]"_qs} << false << QString() << 0 << false;
    }
    void typedTextAcrossRedraws()
    {
        QFETCH(QStringList, after);
        QFETCH(bool, keepText);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(bool, sameField);
        TestRoot t;
        QStringList texts{u"أ"_qs, u"[الاسم:name]"_qs};
        t.ui().show(screenOf(&texts));
        t.settle();
        // Guarded, because the redraw may delete the field. It then becomes null, which differs
        // from the new field just as the relabelled cases expect.
        QPointer<QLineEdit> before = t.ui().inputs().value(QStringLiteral("name"));
        before->setFocus();
        before->insert(QStringLiteral("سارة علي"));
        // The text has 8 characters and 3 is neither its start nor its end, so setting the text
        // again without restoring the cursor, which setText leaves at the end, would be noticed.
        before->setCursorPosition(3);

        texts = after;
        keepText ? t.ui().refreshKeepingText() : t.ui().refresh();
        t.settle();
        // Looked up again by key, since the widget from before may be gone.
        QLineEdit* field = t.ui().inputs().value(QStringLiteral("name"));
        QVERIFY(field);
        QCOMPARE(field == before.data(), sameField);
        QCOMPARE(t.ui().field(QStringLiteral("name")), text);
        QCOMPARE(field->cursorPosition(), cursor);
        QVERIFY2(field->hasFocus(), "the focus stays in the field");
    }

    // A redraw of either kind has to leave the hiding of the text intact, and a change of hiding
    // has to reach the screen even though label and key stay the same.
    void passwordFieldStaysPassword()
    {
        TestRoot t;
        QStringList texts{u"أ"_qs, u"[*كلمة المرور:pw]"_qs};
        t.ui().show(screenOf(&texts));
        t.settle();
        QLineEdit* field = t.ui().inputs().value(QStringLiteral("pw"));
        field->insert(QStringLiteral("سر"));
        t.ui().refreshKeepingText();
        t.settle();
        // Same label, key and kind, so it is the same widget and the pointer taken before the
        // redraw may still be used.
        QVERIFY2(t.ui().inputs().value(QStringLiteral("pw")) == field, "the field is kept");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        t.ui().refresh();
        t.settle();
        QCOMPARE(t.ui().inputs().value(QStringLiteral("pw"))->echoMode(), QLineEdit::Password);

        // A row that stops hiding its text is a field of another kind, and back again.
        texts = QStringList{u"أ"_qs, u"[كلمة المرور:pw]"_qs};
        // From here the old pointer is no longer used: a change between hidden and plain replaces
        // the field, so each check asks the map anew. The map is already current when the redraw
        // returns, without waiting for the layout.
        t.ui().refreshKeepingText();
        QCOMPARE(t.ui().inputs().value(QStringLiteral("pw"))->echoMode(), QLineEdit::Normal);
        texts = QStringList{u"أ"_qs, u"[*كلمة المرور:pw]"_qs};
        t.ui().refreshKeepingText();
        QCOMPARE(t.ui().inputs().value(QStringLiteral("pw"))->echoMode(), QLineEdit::Password);
    }

    // A kept button runs the closure of the latest redraw, which captured the state it was
    // drawn from, also when that closure redraws the screen while it runs.
    void actionRebindsToTheNewClosure()
    {
        TestRoot t;
        QStringList pressed;
        // The closures share this counter by reference, while each keeps the label made from it by
        // value. The difference shows which closure a press ran.
        int seats = 1;
        Ui& ui = t.ui();
        auto screen = std::make_shared<SimpleScreen>(QStringLiteral("شاشة"), QString(), [&] {
            RowList r;
            const QString said = QStringLiteral("مقاعد %1").arg(seats);
            // The first press runs the closure holding 1: it raises seats to 2, the redraw binds a
            // closure holding 2, and then 1 is recorded. The second press records 2 in the same
            // way and leaves seats at 3.
            r.btn(QStringLiteral("انضم"), {}, [&, said] {
                ++seats;
                // The redraw replaces the button's action while that action is still running. The
                // running closure must outlive the replacement, or "said" below would be read
                // after its destruction.
                ui.refreshKeepingText();
                // Still this press's own closure, though the redraw rebound the button.
                pressed.append(said);
            });
            return r.take();
        });
        ui.show(screen);
        t.settle();
        QWidget* button = ui.focusables().first();
        t.press(Qt::Key_Return);
        t.press(Qt::Key_Return);
        // Changing the counter alone does not touch the bound closure, which still holds 3. Only
        // the redraw that follows binds one holding 7.
        seats = 7;
        ui.refreshKeepingText();
        t.press(Qt::Key_Space);
        QVERIFY2(ui.focusables().first() == button, "the button is kept across the presses");
        QCOMPARE(pressed, (QStringList{u"مقاعد 1"_qs, u"مقاعد 2"_qs, u"مقاعد 7"_qs}));
    }

    // The picture is made anew at each redraw and stays above the rows, which are kept.
    void pictureIsMadeAnewAboveKeptRows()
    {
        TestRoot t;
        // Counts the pictures made and numbers their names, so a name shows which redraw made the
        // picture.
        int made = 0;
        bool withPicture = true;
        bool kept = false;
        class PictureScreen : public SimpleScreen
        {
        public:
            // The three values are held by reference, so the test can steer the screen between
            // redraws after handing it over.
            PictureScreen(int& made, bool& with, bool& kept)
                : SimpleScreen(QStringLiteral("شاشة"), QString(),
                               [] {
                                   return rowsFrom({u"أ"_qs, u"ب"_qs});
                               }),
                  made_(made), with_(with), kept_(kept)
            {}
            QWidget* makeVisual() override
            {
                if (!with_)
                    return nullptr;
                // The earlier picture is handed back only if it is still alive; otherwise a new
                // one is made.
                if (kept_ && last_)
                    return last_;
                // Created without a parent and returned: the page takes it in, and this class
                // keeps no ownership.
                last_ = new QWidget;
                last_->setObjectName(QStringLiteral("picture %1").arg(++made_));
                return last_;
            }

        private:
            int& made_;
            bool& with_;
            bool& kept_;
            // Guarded, because the page side decides when the picture is deleted.
            QPointer<QWidget> last_;
        };
        t.ui().show(std::make_shared<PictureScreen>(made, withPicture, kept));
        t.settle();
        QWidget* first = t.ui().focusables().first();
        QWidget* page = first->parentWidget();
        // Lists by name the visible children of the page that are not row buttons, which here can
        // only be pictures. A leftover from an earlier redraw would show as a second name.
        auto shownPicture = [page] {
            // Runs pending deletions first, so a replaced picture is really gone before the
            // children are read.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList names;
            for (QObject* child : page->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget && !widget->isHidden() && !qobject_cast<RowButton*>(widget))
                    names.append(widget->objectName());
            }
            return names;
        };
        QCOMPARE(shownPicture(), QStringList{u"picture 1"_qs});
        // The first showing made picture 1, so redraw 2 must show picture 2 and redraw 3 picture
        // 3, each alone.
        for (int redraw = 2; redraw <= 3; ++redraw) {
            t.ui().refreshKeepingText();
            t.settle();
            QCOMPARE(shownPicture(), QStringList{QStringLiteral("picture %1").arg(redraw)});
            // The place among the children sets the reading order, while the y position checked
            // next is what the eye sees. Either could be wrong without the other, and a new widget
            // would by default be added after the kept rows.
            QVERIFY2(page->children().indexOf(
                         page->findChild<QWidget*>(QStringLiteral("picture %1").arg(redraw))) <
                         page->children().indexOf(first),
                     "the picture comes before the rows");
            QVERIFY2(first->y() >
                         page->findChild<QWidget*>(QStringLiteral("picture %1").arg(redraw))->y(),
                     "the picture is drawn above the rows");
        }
        // From now on makeVisual returns null, so the redraw must take the old picture away
        // without putting anything in its place.
        withPicture = false;
        t.ui().refreshKeepingText();
        t.settle();
        QCOMPARE(shownPicture(), QStringList{});
        QVERIFY2(t.ui().focusables().first() == first, "the rows stay");

        // A screen that hands back the picture it gave before keeps it.
        withPicture = true;
        // Picture 3 was deleted when the picture was switched off, so the first round makes
        // picture 4. The second round gets that same widget back, and its unchanged name shows
        // that it survived the redraw.
        kept = true;
        for (int redraw = 0; redraw < 2; ++redraw) {
            t.ui().refreshKeepingText();
            t.settle();
            QCOMPARE(shownPicture(), QStringList{u"picture 4"_qs});
        }
    }
};

QTEST_MAIN(TestRedraw)
#include "tst_redraw.moc"
