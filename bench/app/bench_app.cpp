// SPDX-License-Identifier: GPL-3.0-or-later
// Latency of an incoming 10 KB message through the whole client: from the server writing the
// WebSocket frame to the end of the controller's dispatch, with the redraw and the
// announcement it causes (the status line, the screen reader's notice, the accessibility
// event), at 100 and 1,000 messages per second.
// The client is a full composition root, signed in, its window shown; the point measured is
// where dispatch returns (a receiver of Net's message signal connected after the controller).
// The reference in the same run is the same stream into a Net of its own with nothing behind
// it, so the ratio is what the controller and the window add.
// Message kinds: `friends` with a 10 KB list while the friends screen is current (stored,
// spoken as one long announcement, the screen redrawn: the heaviest handling today), `rooms`
// on the lobby, `room` on the room screen, and `state` (handed to the game driver; with no room
// held it shows the game screen of no game, one row; bench_games measures a real Uno table).
// A second benchmark: the longest pause of the window while chat lines of 2 and 16 MB arrive,
// against the same for lines of 10 KB.
// VELMORA_BENCH_SECONDS sets the length of each stream (default 3 s).

#include "app/App.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "net/Net.h"
#include "root/Root.h"
#include "support/TestRoot.h"
#include "ui/Ui.h"

#include "StreamBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace velmora;
using bench::nowMicros;
using bench::stamped;
using bench::streamSeconds;

namespace {

constexpr qsizetype messageBytes = 10'000;
// Messages sent before the measured ones and not counted: first layouts and font loads.
constexpr int warmUp = 20;

const QStringList names{QStringLiteral("سامي"), QStringLiteral("علي"), QStringLiteral("ليلى"),
                        QStringLiteral("مريم")};

// A list of entries made by entry(i), grown until the message is about 10 KB.
List listOfSize(const std::function<Value(int)>& entry, qsizetype bytes)
{
    List list;
    for (qsizetype size = 0; size < bytes;) {
        list.push_back(entry(int(list.size())));
        size += Json::writeUtf8(list.back()).size() + 1;
    }
    return list;
}

J friendsFields()
{
    auto person = [](int i) -> Value {
        return J{{QStringLiteral("name"), QStringLiteral("player_%1").arg(i)},
                 {QStringLiteral("disp"), QStringLiteral("%1 %2").arg(names[i % 4]).arg(i)},
                 {QStringLiteral("online"), i % 3 == 0}};
    };
    return J{{QStringLiteral("list"), listOfSize(person, messageBytes - 400)},
             {QStringLiteral("incoming"), List{person(1000), person(1001)}},
             {QStringLiteral("outgoing"), List{person(2000)}}};
}

J roomsFields()
{
    static const char* const games[] = {"uno", "ludo", "domino", "baloot", "spades"};
    auto room = [](int i) -> Value {
        return J{{QStringLiteral("id"), QStringLiteral("r%1").arg(i)},
                 {QStringLiteral("host"), names[i % 4]},
                 {QStringLiteral("game"), games[i % 5]},
                 {QStringLiteral("players"), 1 + i % 4},
                 {QStringLiteral("max"), 4}};
    };
    return J{{QStringLiteral("rooms"), listOfSize(room, messageBytes)}};
}

J roomFields()
{
    auto line = [](int i) -> Value {
        return QStringLiteral("انضم %1 إلى الغرفة ثم جلس في المقعد %2").arg(names[i % 4]).arg(i);
    };
    J room{{QStringLiteral("id"), QStringLiteral("r1")},
           {QStringLiteral("game"), QStringLiteral("uno")},
           {QStringLiteral("host"), names[0]},
           {QStringLiteral("players"), List(names.begin(), names.end())},
           {QStringLiteral("started"), false},
           {QStringLiteral("voiceMe"), J{{QStringLiteral("joined"), false}}},
           {QStringLiteral("log"), listOfSize(line, messageBytes - 300)}};
    return J{{QStringLiteral("room"), room}};
}

J stateFields()
{
    List players;
    for (int p = 0; p < 4; ++p) {
        List cards;
        for (int c = 0; c < 20; ++c)
            cards.push_back(QStringLiteral("%1%2").arg(QChar(u"RGBY"[c % 4])).arg(c % 10));
        players.push_back(J{{QStringLiteral("name"), names[p]},
                            {QStringLiteral("cards"), cards},
                            {QStringLiteral("score"), 120 + p}});
    }
    auto line = [](int i) -> Value {
        return QStringLiteral("لعب %1 الورقة الحمراء رقم %2 في الجولة الثانية")
            .arg(names[i % 4])
            .arg(i);
    };
    J view{{QStringLiteral("players"), players},
           {QStringLiteral("turn"), 2},
           {QStringLiteral("log"), listOfSize(line, messageBytes - 700)}};
    return J{{QStringLiteral("seat"), 1},
             {QStringLiteral("names"), List(names.begin(), names.end())},
             {QStringLiteral("view"), view}};
}

// One kind of message and the screen that is current while it streams.
struct Kind
{
    const char* type;
    J (*fields)();
    ScreenId screen;
};

const Kind kinds[] = {
    {"friends", &friendsFields, ScreenId::friends},
    {"rooms", &roomsFields, ScreenId::lobby},
    {"room", &roomFields, ScreenId::room},
    {"state", &stateFields, ScreenId::lobby},
};

// The message without its opening "{" and type: the stamped head goes before it.
QByteArray tailOf(const Kind& kind)
{
    return Json::writeUtf8(kind.fields()).mid(1);
}

// Runs in its own thread: sends `count` messages at `rate` per second to the connection that
// opened with a given token.
class StreamServer : public QObject
{
public:
    StreamServer()
    {
        ws_ = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, this);
        listener_ = new QTcpServer(this);
        listener_->listen(QHostAddress::LocalHost);
        // Sent without Nagle's delay, so that only the client is measured.
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = listener_->nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            ws_->handleConnection(socket);
        });
        QObject::connect(ws_, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* client = ws_->nextPendingConnection();
            const QString token = client->requestUrl().query().section(u'=', 1);
            clients_.insert(token, client);
        });
        pacer_ = new bench::PacedSender(
            [this] {
                if (target_)
                    target_->sendTextMessage(QString::fromUtf8(stamped(type_, tail_)));
            },
            this);
    }

    quint16 port() const { return listener_->serverPort(); }

    void stream(const QString& token, const QByteArray& type, const QByteArray& tail, int rate,
                int count)
    {
        target_ = clients_.value(token);
        type_ = type;
        tail_ = tail;
        pacer_->start(rate, count);
    }

private:
    QWebSocketServer* ws_;
    QTcpServer* listener_;
    QHash<QString, QWebSocket*> clients_;
    QWebSocket* target_ = nullptr;
    bench::PacedSender* pacer_;
    QByteArray type_;
    QByteArray tail_;
};

// The samples after the warm-up.
bench::Stats statsOf(std::vector<qint64> samples)
{
    return bench::statsOf(std::move(samples), size_t(warmUp));
}

// Runs the event loop until done() or the time is up.
template <typename Done> bool spin(Done done, int ms)
{
    return bench::spin(done, ms, 2);
}

const QString appToken = QStringLiteral("bench-app");
const QString netToken = QStringLiteral("bench-net");

// The server thread, the whole client signed in with its window up, and the reference Net,
// made once for every benchmark.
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
        if (!spin([&] { return open; }, 5000))
            qFatal("the client did not connect");
        // Measured where dispatch returns: connected after the controller's own receiver.
        QObject::connect(&client_->root->net(), &Net::message, [this](const J& m) { arrived(m); });
        // Announcements are held until the window has been up a moment; past that they go to
        // the screen reader as they will for a player.
        spin([] { return false; }, 2'500);

        reference_ = std::make_unique<Net>(QStringList{base}, clock_);
        bool refOpen = false;
        QObject::connect(reference_.get(), &Net::opened, [&refOpen] { refOpen = true; });
        QObject::connect(reference_.get(), &Net::message, [this](const J& m) { arrived(m); });
        reference_->setToken(netToken);
        reference_->connect();
        if (!spin([&] { return refOpen; }, 5000))
            qFatal("the reference connection did not open");
        // The server thread takes both connections.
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

    std::vector<qint64> run(const QString& token, const Kind& kind, int rate, int count)
    {
        return run(token, QByteArray(kind.type), tailOf(kind), rate, count);
    }

    std::vector<qint64> run(const QString& token, const QByteArray& type, const QByteArray& tail,
                            int rate, int count, int extraMs = 10'000)
    {
        latencies_.clear();
        latencies_.reserve(size_t(count));
        QMetaObject::invokeMethod(
            server_, [=, s = server_] { s->stream(token, type, tail, rate, count); },
            Qt::QueuedConnection);
        spin([&] { return latencies_.size() >= size_t(count); }, count * 1000 / rate + extraMs);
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

// Made on first use; gone before the application object, since it holds a window.
std::unique_ptr<Harness> theHarness;

Harness& harness()
{
    if (!theHarness)
        theHarness = std::make_unique<Harness>();
    return *theHarness;
}

void BM_MessageToDispatchDone(benchmark::State& state)
{
    const Kind& kind = kinds[state.range(0)];
    const int rate = int(state.range(1));
    const int count = warmUp + std::max(10, int(streamSeconds() * rate));
    Harness& h = harness();
    bench::Stats app, net;
    qint64 redraws = 0;
    qint64 announcements = 0;
    for (auto _ : state) {
        h.root().ui().clearStack();
        h.root().ui().show(h.root().makeScreen(kind.screen));
        int redrawn = 0;
        int said = 0;
        const QMetaObject::Connection countRedraws =
            QObject::connect(&h.root().ui(), &Ui::redrawn, [&redrawn] { ++redrawn; });
        const QMetaObject::Connection countSpeech =
            QObject::connect(&h.root().ui(), &Ui::said, [&said](const QString&, bool) { ++said; });
        app = statsOf(h.run(appToken, kind, rate, count));
        QObject::disconnect(countRedraws);
        QObject::disconnect(countSpeech);
        redraws = redrawn;
        announcements = said;
        net = statsOf(h.run(netToken, kind, rate, count));
    }
    state.SetLabel(kind.type);
    state.counters["bytes"] = double(stamped(kind.type, tailOf(kind)).size());
    state.counters["redraws"] = double(redraws);
    state.counters["announcements"] = double(announcements);
    state.counters["median_us"] = app.median;
    state.counters["p99_us"] = app.p99;
    state.counters["net_median_us"] = net.median;
    state.counters["net_p99_us"] = net.p99;
    state.counters["median_ratio"] = net.median > 0 ? app.median / net.median : 0;
}

BENCHMARK(BM_MessageToDispatchDone)
    ->ArgNames({"kind", "per_s"})
    ->ArgsProduct({{0, 1, 2, 3}, {100, 1000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A chat line whose message is about `bytes` of UTF-8, without its opening "{" and type.
QByteArray chatTail(qsizetype bytes)
{
    const QString words = QStringLiteral("مرحبا بكم في الغرفة يا أصدقاء ");
    QString text;
    while (text.size() * 2 < bytes - 100)
        text += words;
    return Json::writeUtf8(J{{QStringLiteral("from"), names[1]}, {QStringLiteral("text"), text}})
        .mid(1);
}

// The longest gap between two runs of a 1 ms timer on the UI thread, in microseconds, while
// `count` chat lines of `bytes` go through the whole client, five a second: read, checked,
// parsed (on Net's thread), handled, cut and spoken.
qint64 longestStall(Harness& h, qsizetype bytes, int count)
{
    const QByteArray tail = chatTail(bytes);
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1000);
        since.restart();
    });
    since.start();
    probe.start(1);
    h.run(appToken, "chat", tail, 5, count, 60'000);
    // The last line's memory is given back after it was handled.
    spin([] { return false; }, 100);
    return longest;
}

// The window's worst pause for one chat line of megabytes, against the same for an ordinary
// line of 10 KB in the same run: the ratio is what the line's length costs the window.
void BM_LongChatLineStall(benchmark::State& state)
{
    const qsizetype bytes = state.range(0) * 1000 * 1000;
    const int count = 3;
    Harness& h = harness();
    h.root().ui().clearStack();
    h.root().ui().show(h.root().makeScreen(ScreenId::lobby));
    qint64 stall = 0, reference = 0;
    for (auto _ : state) {
        reference = longestStall(h, messageBytes, count);
        stall = longestStall(h, bytes, count);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["stall_ms"] = double(stall) / 1000;
    state.counters["ref_stall_ms"] = double(reference) / 1000;
    state.counters["stall_ratio"] = reference > 0 ? double(stall) / double(reference) : 0;
}

BENCHMARK(BM_LongChatLineStall)
    ->ArgNames({"MB"})
    ->Arg(2)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
