// SPDX-License-Identifier: GPL-3.0-or-later
// A `state` message of a four-player Uno game through the whole client: from the server
// writing the WebSocket frame to the end of the controller's dispatch, by which time the
// driver has announced what the view means (the turn, the next-turn alert) and the game screen
// has been rebuilt with its rows. The views rotate through the four turns of this player's
// table (seat 2), so every fourth is this player's turn with seven cards marked playable or
// not, the one before it brings the next-turn alert, and the others the waiting row.
// The reference in the same run is the same stream into a Net of its own with nothing behind
// it, so the ratio is what the controller, the driver and the window add.
// A second benchmark hands the same messages, already parsed, straight to the controller and
// lets the event loop finish the redraw; a third builds the rows alone, without widgets.
// VELMORA_BENCH_SECONDS sets the length of each stream (default 3 s).

#include "app/App.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "games/Games.h"
#include "net/Net.h"
#include "root/Root.h"
#include "support/TestRoot.h"
#include "ui/Ui.h"

#include "StreamBench.h"

#include <QApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace velmora;
using bench::nowMicros;
using bench::streamSeconds;

namespace {

constexpr int warmUp = 20;
constexpr int mySeat = 2;

const QStringList names{QStringLiteral("سامي"), QStringLiteral("بوت علي"), QStringLiteral("ليلى"),
                        QStringLiteral("بوت مريم")};

// The view of turn `step` of the rotation, as the reference server sends it.
J unoView(int step)
{
    static const char* const tops[] = {"R7", "G7", "Gskip", "B3"};
    static const char* const colours[] = {"R", "G", "G", "B"};
    const int turn = step % 4;
    List hand;
    for (const char* card : {"R5", "G2", "Bskip", "Y9", "wild", "Gdraw2", "B7"})
        hand.push_back(QString::fromLatin1(card));
    List counts, scores, out;
    for (int seat = 0; seat < 4; ++seat) {
        counts.push_back(seat == mySeat ? 7 : 3 + (step + seat) % 5);
        scores.push_back(40 * seat);
        out.push_back(false);
    }
    return J{{QStringLiteral("myTurn"), turn == mySeat},
             {QStringLiteral("turn"), turn},
             {QStringLiteral("over"), false},
             {QStringLiteral("winner"), 0},
             {QStringLiteral("hand"), hand},
             {QStringLiteral("top"), QString::fromLatin1(tops[turn])},
             {QStringLiteral("color"), QString::fromLatin1(colours[turn])},
             {QStringLiteral("pend"), 0},
             {QStringLiteral("mustPlayDrawn"), false},
             {QStringLiteral("unoNeed"), -1},
             {QStringLiteral("counts"), counts},
             {QStringLiteral("scores"), scores},
             {QStringLiteral("out"), out},
             {QStringLiteral("round"), 2},
             {QStringLiteral("target"), 300},
             {QStringLiteral("mode"), 1}};
}

// The message of each step without its opening "{": the stamped head goes before it.
const std::vector<QByteArray>& tails()
{
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> out;
        for (int step = 0; step < 4; ++step) {
            const J fields{{QStringLiteral("seat"), mySeat},
                           {QStringLiteral("names"), List(names.begin(), names.end())},
                           {QStringLiteral("view"), unoView(step)}};
            out.push_back(Json::writeUtf8(fields).mid(1));
        }
        return out;
    }();
    return all;
}

// Runs in its own thread: sends `count` stamped state messages at `rate` per second, the
// views in rotation, to the connection that opened with a given token.
class StreamServer : public QObject
{
public:
    StreamServer()
    {
        ws_ = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, this);
        listener_ = new QTcpServer(this);
        listener_->listen(QHostAddress::LocalHost);
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = listener_->nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            ws_->handleConnection(socket);
        });
        QObject::connect(ws_, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* client = ws_->nextPendingConnection();
            clients_.insert(client->requestUrl().query().section(u'=', 1), client);
        });
        pacer_ = new bench::PacedSender(
            [this] {
                if (!target_)
                    return;
                const QByteArray& tail = tails()[size_t(sent_++ % qint64(tails().size()))];
                target_->sendTextMessage(QString::fromUtf8(bench::stamped("state", tail)));
            },
            this);
    }

    quint16 port() const { return listener_->serverPort(); }

    void stream(const QString& token, int rate, int count)
    {
        target_ = clients_.value(token);
        sent_ = 0;
        pacer_->start(rate, count);
    }

private:
    QWebSocketServer* ws_;
    QTcpServer* listener_;
    QHash<QString, QWebSocket*> clients_;
    QWebSocket* target_ = nullptr;
    bench::PacedSender* pacer_;
    qint64 sent_ = 0;
};

const QString appToken = QStringLiteral("bench-games");
const QString netToken = QStringLiteral("bench-net");

// The server thread, the whole client signed in and seated at an Uno table, and the
// reference Net, made once for every benchmark.
class Harness
{
public:
    Harness()
    {
        thread_.start();
        server_ = new StreamServer;
        server_->moveToThread(&thread_);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());

        client_ = std::make_unique<test::TestRoot>(
            true, [&](RootOptions& options) { options.endpoints = {base}; });
        client_->secrets->values.insert(QStringLiteral("token"), appToken);
        bool open = false;
        QObject::connect(&client_->root->net(), &Net::opened, [&open] { open = true; });
        client_->app().start();
        if (!bench::spin([&] { return open; }, 5000, 2))
            qFatal("the client did not connect");
        // Measured where dispatch returns: connected after the controller's own receiver.
        QObject::connect(&client_->root->net(), &Net::message, [this](const J& m) { arrived(m); });
        // Announcements are held until the window has been up a moment.
        bench::spin([] { return false; }, 2'500, 2);

        reference_ = std::make_unique<Net>(QStringList{base}, clock_);
        bool refOpen = false;
        QObject::connect(reference_.get(), &Net::opened, [&refOpen] { refOpen = true; });
        QObject::connect(reference_.get(), &Net::message, [this](const J& m) { arrived(m); });
        reference_->setToken(netToken);
        reference_->connect();
        if (!bench::spin([&] { return refOpen; }, 5000, 2))
            qFatal("the reference connection did not open");
        QThread::msleep(50);
    }

    ~Harness()
    {
        reference_.reset();
        client_.reset();
        QMetaObject::invokeMethod(
            server_, [s = server_] { delete s; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    Root& root() { return *client_->root; }

    // Seats the player at a started Uno table and shows its game screen with the first view.
    void seat()
    {
        App& app = root().app();
        app.dispatch(asJ(
            Json::parse(uR"({"t":"room","room":{"id":"r1","game":"uno","opts":{"timer":15},)"
                        uR"("players":["سامي","بوت علي","ليلى","بوت مريم"],"started":true}})")));
        app.dispatch(asJ(Json::parseUtf8("{" + tails()[0])));
        QApplication::processEvents();
    }

    std::vector<qint64> run(const QString& token, int rate, int count)
    {
        latencies_.clear();
        latencies_.reserve(size_t(count));
        QMetaObject::invokeMethod(
            server_, [=, s = server_] { s->stream(token, rate, count); }, Qt::QueuedConnection);
        bench::spin([&] { return latencies_.size() >= size_t(count); },
                    count * 1000 / rate + 10'000, 2);
        return latencies_;
    }

private:
    void arrived(const J& m)
    {
        latencies_.push_back(nowMicros() - m.lng(QStringLiteral("sentAt")));
    }

    QThread thread_;
    StreamServer* server_;
    std::unique_ptr<test::TestRoot> client_;
    RealClock clock_;
    std::unique_ptr<Net> reference_;
    std::vector<qint64> latencies_;
};

std::unique_ptr<Harness> theHarness;

Harness& harness()
{
    if (!theHarness)
        theHarness = std::make_unique<Harness>();
    return *theHarness;
}

void BM_UnoStateFrameToAnnouncedScreen(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const int count = warmUp + std::max(40, int(streamSeconds() * rate));
    Harness& h = harness();
    h.seat();
    bench::Stats app, net;
    int redrawn = 0, said = 0;
    for (auto _ : state) {
        const auto countRedraws =
            QObject::connect(&h.root().ui(), &Ui::redrawn, [&redrawn] { ++redrawn; });
        const auto countSpeech =
            QObject::connect(&h.root().ui(), &Ui::said, [&said](const QString&, bool) { ++said; });
        app = bench::statsOf(h.run(appToken, rate, count), warmUp);
        QObject::disconnect(countRedraws);
        QObject::disconnect(countSpeech);
        net = bench::statsOf(h.run(netToken, rate, count), warmUp);
    }
    if (redrawn < count || said < count / 4)
        state.SkipWithError("every view should have redrawn the game screen and turns spoken");
    state.counters["redraws"] = double(redrawn);
    state.counters["announcements"] = double(said);
    state.counters["median_us"] = app.median;
    state.counters["p99_us"] = app.p99;
    state.counters["net_median_us"] = net.median;
    state.counters["net_p99_us"] = net.p99;
    state.counters["median_ratio"] = net.median > 0 ? app.median / net.median : 0;
    state.counters["p99_ratio"] = net.p99 > 0 ? app.p99 / net.p99 : 0;
}

BENCHMARK(BM_UnoStateFrameToAnnouncedScreen)
    ->ArgNames({"per_s"})
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same views, parsed already, handed to the controller one after another: the driver,
// the definition and the redraw alone. The reference is parsing the message.
void BM_UnoStateDispatch(benchmark::State& state)
{
    Harness& h = harness();
    h.seat();
    std::vector<J> messages;
    for (const QByteArray& tail : tails())
        messages.push_back(asJ(Json::parseUtf8("{\"t\":\"state\"," + tail)));
    size_t step = 0;
    for (auto _ : state) {
        h.root().app().dispatch(messages[step++ % messages.size()]);
        // The old rows are deleted and the focus settles on the next event-loop turn.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_UnoStateDispatch)->Unit(benchmark::kMicrosecond);

// The game screen's rows for each view as the driver and the definition build them, without
// the widgets: the part of a redraw that is the games' own.
void BM_UnoRowsBuilt(benchmark::State& state)
{
    Harness& h = harness();
    h.seat();
    std::vector<J> messages;
    for (const QByteArray& tail : tails())
        messages.push_back(asJ(Json::parseUtf8("{\"t\":\"state\"," + tail)));
    // Up to this player's turn: seven card rows, each marked playable or not.
    for (int step = 0; step <= mySeat; ++step)
        h.root().app().dispatch(messages[size_t(step)]);
    QApplication::processEvents();
    Games& games = h.root().games();
    for (auto _ : state)
        benchmark::DoNotOptimize(games.rows());
}
BENCHMARK(BM_UnoRowsBuilt)->Unit(benchmark::kMicrosecond);

void BM_UnoStateParseOnly(benchmark::State& state)
{
    size_t step = 0;
    for (auto _ : state) {
        const QByteArray text = "{\"t\":\"state\"," + tails()[step++ % tails().size()];
        benchmark::DoNotOptimize(Json::parseUtf8(text));
    }
}
BENCHMARK(BM_UnoStateParseOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theHarness.reset();
    return 0;
}
