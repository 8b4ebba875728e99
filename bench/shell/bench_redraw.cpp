// Redrawing a long screen with the focus kept: the cost a player pays on every incoming
// message that changes what the screen shows.
#include "root/Root.h"
#include "sound/RecordingBackend.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

std::shared_ptr<Screen> longScreen(int rows)
{
    return std::make_shared<SimpleScreen>(QStringLiteral("الغرف المفتوحة"), QString(), [rows] {
        RowList r;
        for (int i = 0; i < rows; ++i) {
            if (i % 10 == 9)
                r.input(QStringLiteral("حقل %1").arg(i), QStringLiteral("f%1").arg(i));
            else
                r.btn(QStringLiteral("غرفة %1: أونو، ٣ من ٤ لاعبين").arg(i),
                      QStringLiteral("اضغط للانضمام"), [] {});
        }
        return r.take();
    });
}

void redrawKeepingFocus(benchmark::State& state)
{
    QTemporaryDir dir;
    RootOptions options;
    options.settingsPath = dir.filePath(QStringLiteral("s.ini"));
    options.soundsRoot = dir.path() + QStringLiteral("/");
    options.audioBackend = std::make_unique<RecordingBackend>();
    Root root(std::move(options));
    root.initWindow();
    root.ui().show(longScreen(int(state.range(0))));
    QApplication::processEvents();
    root.ui().focusables().at(state.range(0) / 2)->setFocus();
    for (auto _ : state) {
        root.ui().refresh();
        // The old rows are deleted and the new ones laid out on the next event-loop turn.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    if (root.ui().focusedIndex() != state.range(0) / 2)
        state.SkipWithError("focus was not kept");
}

} // namespace

BENCHMARK(redrawKeepingFocus)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
