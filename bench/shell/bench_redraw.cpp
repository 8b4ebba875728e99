// SPDX-License-Identifier: GPL-3.0-or-later
// What a player pays when a message redraws a long screen: a message that changes one row of
// a 100-row screen (90 buttons, 10 fields, the focus in the middle), from the screen's message
// handler to the end of the paint of the changed row, beside a full rebuild of the same screen
// in the same run. The ratios to that rebuild are printed at the end.
//   oneRowChanged/named:1   the row has an id: its widget is kept and only its label is set
//   oneRowChanged/named:0   the row is known by its label: its widget alone is made anew
//   sameRows                a message that changes nothing on the screen
//   fullRebuild             every row's label changes: a page of new widgets (the reference)
//   newScreen               the same screen shown again: rebuild, title and announcement, to
//                           the paint of its first row
// Measure in a release build with the accessibility bus on, as a screen reader's user runs it,
// and offscreen:
//   tests/support/with-services env QT_QPA_PLATFORM=xcb build/rel/bin/bench_redraw
//   QT_QPA_PLATFORM=offscreen build/rel/bin/bench_redraw
#include "root/Root.h"
#include "sound/RecordingBackend.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr int rowCount = 100;
constexpr int focusedRow = 50;
// Above the focused row, so in view once the list has scrolled to it.
constexpr int changedRow = 47;

// A room list: the message that counts here changes how many players one room has.
class RoomsScreen : public Screen
{
public:
    explicit RoomsScreen(Ui& ui) : ui_(ui) {}

    QString title() const override { return QStringLiteral("الغرف المفتوحة"); }
    QList<Row> rows() override
    {
        RowList r;
        const QString round = everyRow ? QStringLiteral(" (%1)").arg(generation % 2) : QString();
        for (int i = 0; i < rowCount; ++i) {
            if (i % 10 == 9) {
                r.input(QStringLiteral("رسالة إلى الغرفة %1").arg(i) + round,
                        QStringLiteral("f%1").arg(i));
                continue;
            }
            const int players = i == changedRow ? 1 + generation % 3 : 3;
            r.btn(QStringLiteral("غرفة %1: أونو، %2 من ٤ لاعبين").arg(i).arg(players) + round,
                  QStringLiteral("اضغط للانضمام"), [] {});
            if (named)
                r.id(QStringLiteral("r%1").arg(i));
        }
        return r.take();
    }
    // What a message handler does: the controller's state changed, the screen redraws.
    void onMessage(const J&) override { ui_.refreshKeepingText(); }

    bool named = true;
    bool everyRow = false;
    int generation = 0;

private:
    Ui& ui_;
};

// Notes the first paint of one widget.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Client
{
    Client()
    {
        RootOptions options;
        options.settingsPath = dir.filePath(QStringLiteral("s.ini"));
        options.soundsRoot = dir.path() + QStringLiteral("/");
        options.audioBackend = std::make_unique<RecordingBackend>();
        root = std::make_unique<Root>(std::move(options));
        root->initWindow();
        screen = std::make_shared<RoomsScreen>(root->ui());
        root->ui().show(screen);
        for (int turns = 0; turns < 500 && !root->ui().window()->windowHandle()->isExposed();
             ++turns)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        root->ui().focusables().at(focusedRow)->setFocus();
        // The list scrolls to the focused row once a redraw has settled.
        root->ui().refreshKeepingText();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Until the given row has been painted (and the rows that went are deleted); false if it
    // never was, after the event loop ran dry.
    bool paint(int index)
    {
        PaintWatch watch;
        QWidget* row = root->ui().focusables().at(index);
        row->installEventFilter(&watch);
        for (int turns = 0; turns < 20 && !watch.painted; ++turns)
            QApplication::processEvents();
        row->removeEventFilter(&watch);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.painted;
    }

    QTemporaryDir dir;
    std::unique_ptr<Root> root;
    std::shared_ptr<RoomsScreen> screen;
};

std::unique_ptr<Client> shared;

Client& client()
{
    if (!shared)
        shared = std::make_unique<Client>();
    return *shared;
}

void measure(benchmark::State& state, bool named, bool everyRow, bool change, bool show)
{
    Client& c = client();
    c.screen->named = named;
    c.screen->everyRow = everyRow;
    c.root->ui().show(c.screen);
    c.root->ui().focusables().at(focusedRow)->setFocus();
    c.root->ui().refreshKeepingText();
    Client::settle();
    const J message;
    for (auto _ : state) {
        if (change)
            ++c.screen->generation;
        if (show)
            c.root->ui().show(c.screen);
        else
            c.screen->onMessage(message);
        // Nothing changed is nothing to paint: then until the event loop has run dry.
        if (!c.paint(show ? 0 : changedRow) && (change || show)) {
            state.SkipWithError("the row was never painted");
            return;
        }
    }
    if (!show && c.root->ui().focusedIndex() != focusedRow)
        state.SkipWithError("the focus left its row");
    const QString label = c.root->ui().focusables().at(changedRow)->accessibleName();
    if (!label.contains(QStringLiteral("%1 من").arg(1 + c.screen->generation % 3)))
        state.SkipWithError("the changed row does not show the change");
}

void oneRowChanged(benchmark::State& state)
{
    measure(state, state.range(0) != 0, false, true, false);
}

void sameRows(benchmark::State& state)
{
    measure(state, true, false, false, false);
}

void fullRebuild(benchmark::State& state)
{
    measure(state, false, true, true, false);
}

void newScreen(benchmark::State& state)
{
    measure(state, true, false, false, true);
}

// The console's table, then each time as a ratio to the full rebuild's (medians when the run
// repeats).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only for a terminal, as the library's own console does by default.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times_[name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : medians_)
            times_[name] = time;
        const auto reference = times_.find("fullRebuild");
        if (reference == times_.end() || reference->second <= 0)
            return;
        std::printf("\nratio to fullRebuild (%.0f us):\n", reference->second);
        for (const auto& [name, time] : times_)
            std::printf("  %-24s %8.0f us  %6.3f\n", name.c_str(), time, time / reference->second);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

} // namespace

BENCHMARK(oneRowChanged)->ArgName("named")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(sameRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(fullRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(newScreen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The accessibility run needs the X display that tests/support/with-services gives.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("SKIP: no X display; run inside tests/support/with-services");
        return 77;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
