#pragma once

#include "ui/Screen.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace velmora {

class Announcer;
class RowButton;

// What the framework asks of the application, which it does not know: its sounds and what a
// screen change means (ambience, doors, armed confirmations).
struct UiHooks
{
    // One of the framework's own sounds: "open" on a push, "close" on going back.
    std::function<void(const QString& event)> playSound;
    // A screen was shown; previous is the one it replaced (or covered), null at first.
    std::function<void(const Screen* previous, const Screen& shown)> screenShown;
};

// The one window: the current screen and the stack of earlier ones, the rows turned into
// focusable widgets, the status line that carries every announcement, and the message log.
class Ui : public QObject
{
    Q_OBJECT
public:
    static constexpr int logLimit = 300;
    // Longer announcements are cut here, with cutMarker after them: a screen reader would
    // take minutes over them, and a label or log entry of megabytes stalls the window.
    static constexpr qsizetype announcementLimit = 2000;
    static inline const QString cutMarker = QStringLiteral("… (اقتُطع الباقي)");

    explicit Ui(UiHooks hooks = {});
    ~Ui() override;

    // Builds the window and shows it. Called once, before the controller starts.
    void init();
    QWidget* window() const { return window_; }

    // Screen model.
    void show(std::shared_ptr<Screen> screen, bool push = false);
    void back();
    // Redraws the current screen in place: a row that keeps its identity (its id, else its
    // kind and label, told apart from rows alike by their order) keeps its widget, and only
    // what differs in it changes. The focus stays on its row; if that row went, it goes to the
    // row now at the same position. Typed text is cleared.
    void refresh();
    // refresh() for a redraw the player did not ask for (a server message): a field whose key
    // is still on the screen keeps the text being typed in it, and its cursor.
    void refreshKeepingText();
    void clearStack();
    QString field(const QString& key) const;
    const QHash<QString, QLineEdit*>& inputs() const { return inputs_; }
    std::shared_ptr<Screen> current() const { return current_; }
    const QList<std::shared_ptr<Screen>>& stack() const { return stack_; }
    // The widgets that take focus, in row order: buttons and text fields.
    const QList<QWidget*>& focusables() const { return focusables_; }
    // Position of the focused row among the focusables, or -1.
    int focusedIndex() const;

    // Speech.
    void say(const QString& text, bool record = true);
    void logOnly(const QString& text);
    void announceScreen();
    const QStringList& log() const { return log_; }
    void clearLog() { log_.clear(); }

    // Window.
    void setCoins(int n);

    // Offered every key press first while a real-time game is current; true takes the key.
    void setRealtimeKeyHook(std::function<bool(QKeyEvent*)> hook);
    const std::function<bool(QKeyEvent*)>& realtimeKeyHook() const { return realtimeHook_; }

    QLabel* headerLabel() const { return header_; }
    QLabel* coinsLabel() const { return coins_; }
    QLabel* statusLabel() const { return status_; }

signals:
    // After every redraw, with the new focusables in place.
    void redrawn();
    // Every announcement, after the status label took it.
    void said(const QString& text, bool recorded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int firstShownDelayMs = 300;
    static constexpr int firstShownTimeoutMs = 2000;

    void buildWindow();
    void playSound(const QString& event);
    void flushFirstAnnouncements();
    // One drawn row: who it is across redraws and the widgets made for it.
    struct DrawnRow
    {
        QString identity;
        QWidget* widget = nullptr; // the button, or the field's panel
        RowButton* button = nullptr;
        QLabel* caption = nullptr;
        QLineEdit* edit = nullptr;
    };
    using TypedText = QHash<QString, std::pair<QString, int>>;

    void showTitle();
    TypedText typedText() const;
    void rebuild(int keptIndex, bool keepText, const QList<Row>& rows, const QStringList& ids,
                 bool newScreen);
    void landFocus();
    void redraw(bool keepText);
    DrawnRow makeRow(const Row& row, const QString& identity, QWidget* page,
                     const TypedText& typed);
    void updateRow(DrawnRow& drawn, const Row& row, bool keepText);
    RowButton* makeButton(const Btn& btn, QWidget* page);
    QWidget* makeField(const Input& input, QWidget* page, QLabel** caption, QLineEdit** edit);
    void indexRows(const QList<Row>& rows);
    void settleFocus(QWidget* target);
    void moveFocus(QWidget* from, int step);
    void enterFrom(QWidget* from);

    UiHooks hooks_;
    QWidget* window_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* coins_ = nullptr;
    QLabel* status_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* host_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> visual_;
    // A new screen's first focus, given after its title is announced, and the page it replaces.
    QPointer<QWidget> landing_;
    QPointer<QWidget> leaving_;
    QList<DrawnRow> drawn_;
    std::unique_ptr<Announcer> announcer_;

    std::shared_ptr<Screen> current_;
    QList<std::shared_ptr<Screen>> stack_;
    QHash<QString, QLineEdit*> inputs_;
    QList<QWidget*> focusables_;
    QStringList log_;
    std::function<bool(QKeyEvent*)> realtimeHook_;
    bool firstShown_ = false;
    QStringList beforeFirstShown_;
};

} // namespace velmora
