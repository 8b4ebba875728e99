// SPDX-License-Identifier: GPL-3.0-or-later
// The reference server under load: simulated players, four to a room, play Uno and chat
// against a real velmora-server process on loopback, on SQLite and on PostgreSQL. Reported:
// messages a second, the median and 99th percentile time from a player's move or chat line to
// the server's answer reaching that player, the same for a WebSocket ping (the reference: the
// server's event loop without any work of its own), the server's CPU share and memory, errors
// and lost chat lines.
//
// VELMORA_BENCH_SECONDS sets how long the play lasts (default 60), VELMORA_BENCH_CLIENTS how many
// players (default 500, rounded down to a multiple of four).

#include "PgCluster.h"
#include "StreamBench.h"

#include "common/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::bench;

namespace {

// Measures a running server from the outside: a benchmark starts the server process, registers
// simulated players over HTTP, seats them in rooms over WebSocket and lets them play and chat for
// a fixed time. Everything on the player side runs on one event loop, so the clients update one
// shared set of totals and one shared list of room ids without locks. The order matters: tokens
// come before sockets, sockets before rooms, and every seat is taken before the measured part
// starts. CPU use is the difference between two readings taken around the play, and the figures
// become benchmark counters at the end.
int clientCount()
{
    bool ok = false;
    const int n = qEnvironmentVariable("VELMORA_BENCH_CLIENTS").toInt(&ok);
    // Integer division drops the remainder, so 10 becomes 8. Anything below 4, or not a number,
    // falls back to 500, so there is always at least one full room.
    return (ok && n >= 4 ? n : 500) / 4 * 4;
}

double playSeconds()
{
    bool ok = false;
    const double s = qEnvironmentVariable("VELMORA_BENCH_SECONDS").toDouble(&ok);
    return ok && s > 0 ? s : 60.0;
}

// What one server process has used, from /proc.
struct Usage
{
    double cpuSeconds = 0;
    double rssMiB = 0;
    double peakMiB = 0;

    static Usage of(qint64 pid)
    {
        Usage u;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces, so splitting
            // starts after the last ")" and the space behind it. That makes f[0] the third field
            // of the line, and f[11] and f[12] the user and system time, fields 14 and 15, in
            // clock ticks.
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 13)
                u.cpuSeconds = double(f[11].toLongLong() + f[12].toLongLong()) /
                               double(::sysconf(_SC_CLK_TCK));
        }
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& l : status.readAll().split('\n')) {
                // Both labels wanted are six characters long, so one cut serves for either. The
                // number is worked out for other lines too but used only when a label matches.
                const double kib = l.mid(6).trimmed().split(' ').value(0).toDouble();
                if (l.startsWith("VmRSS:"))
                    u.rssMiB = kib / 1024;
                else if (l.startsWith("VmHWM:"))
                    u.peakMiB = kib / 1024;
            }
        }
        return u;
    }
};

// One instance is shared by all clients of a run. The counts grow from the first message on, while
// the two lists of times take samples only while measuring is true.
struct Totals
{
    qint64 received = 0;
    qint64 sent = 0;
    qint64 errors = 0;
    qint64 chatsSent = 0;
    qint64 chatsHeard = 0;
    std::vector<qint64> replyMicros;
    std::vector<qint64> pingMicros;
    bool measuring = false;
};

// A legal Uno move for a view, as the tests play it.
J unoMove(const J& v)
{
    QStringList hand;
    for (const Value& c : v.list(u"hand"_s))
        hand.append(asStr(c));
    // The colour in force is read from its own field and not from the top card. A coloured card is
    // its colour letter followed by its kind, so mid(1) of "Rdraw2" is "draw2".
    const QString color = v.str(u"color"_s);
    const QString topKind = v.str(u"top"_s).mid(1);
    const int pend = v.integer(u"pend"_s);
    auto black = [](const QString& c) { return c == u"wild"_s || c == u"wild4"_s; };
    bool colourInHand = false;
    for (const QString& c : hand)
        colourInHand = colourInHand || (!black(c) && c.left(1) == color);
    for (const QString& c : hand) {
        // While a penalty is pending only a coloured draw2 will do. Otherwise wild4 needs a hand
        // without the current colour, wild always goes, and other cards must match colour or kind:
        // with colour G and top "R5", both "G7" and "B5" pass. The first card that fits is played.
        const bool ok = pend > 0          ? !black(c) && c.mid(1) == u"draw2"_s
                        : c == u"wild4"_s ? !colourInHand
                        : c == u"wild"_s  ? true
                                          : c.left(1) == color || c.mid(1) == topKind;
        if (!ok)
            continue;
        J move{{u"t"_s, u"uply"_s}, {u"card"_s, c}};
        if (black(c))
            move.put(u"color"_s, u"G"_s);
        return move;
    }
    return J{{u"t"_s, v.boolean(u"mustPlayDrawn"_s) ? u"upass"_s : u"udraw"_s}};
}

// One simulated player. The caller sets the token, then calls open, enterRoom, play and stop in
// that order. The totals and the room ids are held by reference, so both must outlive the client.
class Client : public QObject
{
public:
    Client(int index, Totals& totals, std::vector<QString>& roomIds)
        : index_(index), totals_(totals), roomIds_(roomIds)
    {
        name_ = u"player"_s + QString::number(index);
        connect(&ws_, &QWebSocket::textMessageReceived, this, &Client::onText);
        // As the real client does, small frames leave at once rather than wait for an
        // acknowledgement (Nagle's algorithm would add up to 40 ms to a move).
        connect(&ws_, &QWebSocket::connected, this, [this] {
            for (QAbstractSocket* s : ws_.findChildren<QAbstractSocket*>())
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        connect(&ws_, &QWebSocket::pong, this, [this] {
            // Zero means that no ping is waiting for its answer. It is reset outside the measured
            // time as well, so that an old start time is not left behind.
            if (pingAt_ > 0 && totals_.measuring)
                totals_.pingMicros.push_back(nowMicros() - pingAt_);
            pingAt_ = 0;
        });
        // Each start gives one move at most. Starting it again while it runs restarts the wait, so
        // a newer state replaces the move that was planned.
        think_.setSingleShot(true);
        connect(&think_, &QTimer::timeout, this, &Client::move);
        connect(&chatTimer_, &QTimer::timeout, this, &Client::chat);
        connect(&pingTimer_, &QTimer::timeout, this, [this] {
            pingAt_ = nowMicros();
            ws_.ping();
        });
    }

    bool hostsRoom() const { return index_ % 4 == 0; }
    int roomIndex() const { return index_ / 4; }
    bool ready() const { return seated_; }
    QString token;
    QString name_;

    void open(const QString& url)
    {
        ws_.open(QUrl(QString(url).replace(u"http"_s, u"ws"_s) + u"/ws?token="_s + token));
    }
    bool opened() const { return ws_.state() == QAbstractSocket::ConnectedState; }

    // Every fourth client creates a room and the other three join it. They look again every 100 ms
    // until the host has stored the id: clients 5, 6 and 7 wait for slot 1, which client 4 fills.
    void enterRoom()
    {
        if (hostsRoom())
            send(J{{u"t"_s, u"create"_s},
                   {u"max"_s, 4},
                   {u"private"_s, false},
                   {u"game"_s, u"uno"_s}});
        else if (!roomIds_[size_t(roomIndex())].isEmpty())
            send(J{{u"t"_s, u"join"_s}, {u"id"_s, roomIds_[size_t(roomIndex())]}});
        else
            QTimer::singleShot(100, this, &Client::enterRoom);
    }

    void play()
    {
        // Spread over two seconds, so that the players do not speak in step.
        chatTimer_.start(2000);
        pingTimer_.start(1000);
        QTimer::singleShot(QRandomGenerator::global()->bounded(2000), this, &Client::chat);
    }
    void stop()
    {
        chatTimer_.stop();
        pingTimer_.stop();
        think_.stop();
        // Stopping the timers is not enough: a first chat may still be due from its single shot,
        // and a late state would start the thinking timer again. The socket stays open so that
        // answers under way are still counted.
        stopped_ = true;
    }

private:
    void send(const J& m)
    {
        ++totals_.sent;
        ws_.sendTextMessage(Json::write(m));
    }

    void chat()
    {
        if (stopped_ || !seated_)
            return;
        ++totals_.chatsSent;
        // The line carries its own send time, so the echo gives the delay without a table of open
        // lines. Both ends of the measurement read the same clock in this process.
        send(J{{u"t"_s, u"chat"_s}, {u"text"_s, name_ + u' ' + QString::number(nowMicros())}});
    }

    void move()
    {
        // A state that came while the player was thinking may have ended the turn, and then the
        // planned move must not be sent.
        if (stopped_ || !myTurn_)
            return;
        movedAt_ = nowMicros();
        send(pendingMove_);
    }

    void onText(const QString& text)
    {
        ++totals_.received;
        J m;
        try {
            m = asJ(Json::parse(text));
        } catch (const JsonParseError&) {
            ++totals_.errors;
            return;
        }
        const QString t = m.str(u"t"_s);
        if (t == u"error"_s) {
            ++totals_.errors;
            qWarning("bench: %s got error %s", qPrintable(name_), qPrintable(m.str(u"msg"_s)));
        } else if (t == u"room"_s) {
            const J r = m.obj(u"room"_s).value_or(J{});
            // Only the host fills the slot, and only once; later room messages leave the id alone.
            if (hostsRoom() && roomIds_[size_t(roomIndex())].isEmpty())
                roomIds_[size_t(roomIndex())] = r.str(u"id"_s);
            seated_ = true;
            // The host starts a game whenever the table is full and idle.
            if (hostsRoom() && !stopped_ && !r.boolean(u"started"_s) &&
                r.list(u"players"_s).size() == 4)
                send(J{{u"t"_s, u"start"_s}});
        } else if (t == u"chat"_s) {
            ++totals_.chatsHeard;
            const QString line = m.str(u"text"_s);
            // The space after the name matters: without it "player1" would also match the lines of
            // "player10".
            if (line.startsWith(name_ + u' ') && totals_.measuring)
                totals_.replyMicros.push_back(nowMicros() -
                                              line.mid(name_.size() + 1).toLongLong());
        } else if (t == u"state"_s) {
            // The first state after a move counts as its answer. Clearing movedAt_ keeps later
            // states, caused by the other players, out of the samples.
            if (movedAt_ > 0) {
                if (totals_.measuring)
                    totals_.replyMicros.push_back(nowMicros() - movedAt_);
                movedAt_ = 0;
            }
            const J v = m.obj(u"view"_s).value_or(J{});
            myTurn_ = v.boolean(u"myTurn"_s) && !v.boolean(u"over"_s);
            if (myTurn_ && !stopped_) {
                pendingMove_ = unoMove(v);
                // A player thinks a little before each move.
                think_.start(300 + QRandomGenerator::global()->bounded(400));
            }
        }
    }

    int index_;
    Totals& totals_;
    std::vector<QString>& roomIds_;
    QWebSocket ws_;
    QTimer think_, chatTimer_, pingTimer_;
    J pendingMove_;
    bool myTurn_ = false;
    bool seated_ = false;
    bool stopped_ = false;
    qint64 movedAt_ = 0;
    qint64 pingAt_ = 0;
};

// The result of one load. A skip text that is not empty says why there is none, and the counters
// are then not reported.
struct Run
{
    QString skip;
    double seconds = 0;
    Totals totals;
    Usage before, after;
};

void load(const QString& db, Run& run)
{
    QProcess server;
    server.setProgram(QStringLiteral(VELMORA_SERVER_BIN));
    // Port 0 lets the system choose a free port; the server names it in its first output line,
    // which is read back below. Its error output goes straight to the console and so cannot mix
    // with that line.
    server.setArguments(
        {u"--listen=127.0.0.1:0"_s, u"--db"_s, db, u"--address-limit=0"_s, u"--log-level=warn"_s});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    QByteArray out;
    spin(
        [&] {
            out += server.readAllStandardOutput();
            return out.contains('\n') || server.state() == QProcess::NotRunning;
        },
        30'000, 20);
    const QByteArray prefix = "velmora-server listening on ";
    if (!out.startsWith(prefix)) {
        run.skip = u"the server did not start"_s;
        return;
    }
    const QString url =
        QString::fromUtf8(out.mid(prefix.size(), out.indexOf('\n') - prefix.size()));
    const int n = clientCount();
    // One slot for each room, sized before the clients are made because they keep a reference to
    // it. Being declared earlier, it is also destroyed after them.
    std::vector<QString> roomIds(size_t(n / 4));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < n; ++i)
        clients.push_back(std::make_unique<Client>(i, run.totals, roomIds));

    // Accounts, a few at a time: each costs the server an Argon2id hash.
    QNetworkAccessManager http;
    int next = 0, done = 0, inFlight = 0;
    // Keeps up to 16 requests open: each finished one calls this again to fill its place. It is a
    // std::function because the lambda has to name itself, and it must live until the replies are
    // in.
    std::function<void()> more = [&] {
        while (inFlight < 16 && next < n) {
            Client* c = clients[size_t(next++)].get();
            QNetworkRequest request(QUrl(url + u"/register"_s));
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
            QNetworkReply* reply = http.post(
                request, Json::writeUtf8(J{{u"name"_s, c->name_},
                                           {u"password"_s, u"bench password"_s},
                                           {u"email"_s, c->name_ + u"@bench.example"_s}}));
            ++inFlight;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, c, reply] {
                try {
                    c->token = asJ(Json::parseUtf8(reply->readAll())).str(u"token"_s);
                } catch (const JsonParseError&) {}
                reply->deleteLater();
                --inFlight;
                // Failed requests count as done too, so the wait ends; the missing token shows the
                // failure afterwards.
                ++done;
                more();
            });
        }
    };
    more();
    spin([&] { return done == n; }, 600'000, 20);
    for (auto& c : clients) {
        if (c->token.isEmpty()) {
            run.skip = u"registration failed"_s;
            server.kill();
            server.waitForFinished();
            return;
        }
        c->open(url);
    }
    spin(
        [&] {
            for (auto& c : clients) {
                if (!c->opened())
                    return false;
            }
            return true;
        },
        60'000, 20);
    for (auto& c : clients)
        c->enterRoom();
    spin(
        [&] {
            for (auto& c : clients) {
                if (!c->ready())
                    return false;
            }
            return true;
        },
        60'000, 20);

    // The measured part.
    for (auto& c : clients)
        c->play();
    run.totals.measuring = true;
    // Entering rooms and starting games has already raised these counts, so their values here are
    // subtracted after the play.
    const qint64 sentBefore = run.totals.sent, receivedBefore = run.totals.received;
    run.before = Usage::of(server.processId());
    QElapsedTimer wall;
    wall.start();
    spin([] { return false; }, int(playSeconds() * 1000), 50);
    // The time really taken is used for the rates, since the loop may run a little past the length
    // asked for.
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.after = Usage::of(server.processId());
    run.totals.measuring = false;
    run.totals.sent -= sentBefore;
    run.totals.received -= receivedBefore;
    for (auto& c : clients)
        c->stop();
    // Let the lines in flight arrive before counting them.
    spin([] { return false; }, 1500, 50);
    clients.clear();
    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(15'000);
}

// Argument 0 runs on a fresh SQLite file in a temporary folder, 1 on a new PostgreSQL database. If
// the cluster cannot be had, the benchmark is skipped with the reason.
void BM_ServerLoad(benchmark::State& state)
{
    const bool postgres = state.range(0) == 1;
    Run run;
    QTemporaryDir dir;
    for (auto _ : state) {
        QString db = dir.filePath(u"bench.db"_s);
        if (postgres) {
            QString why;
            test::PgCluster* pg = test::PgCluster::instance(&why);
            if (!pg) {
                state.SkipWithError(why.toUtf8().constData());
                return;
            }
            db = pg->createDatabase();
        }
        load(db, run);
    }
    if (!run.skip.isEmpty()) {
        state.SkipWithError(run.skip.toUtf8().constData());
        return;
    }
    const Stats reply = statsOf(run.totals.replyMicros);
    const Stats ping = statsOf(run.totals.pingMicros);
    state.counters["clients"] = clientCount();
    state.counters["rooms"] = clientCount() / 4;
    state.counters["seconds"] = run.seconds;
    state.counters["msgs_per_s"] = double(run.totals.sent + run.totals.received) / run.seconds;
    state.counters["sent_per_s"] = double(run.totals.sent) / run.seconds;
    // Samples are in microseconds, so 12,500 is reported as 12.5 ms.
    state.counters["reply_median_ms"] = reply.median / 1000;
    state.counters["reply_p99_ms"] = reply.p99 / 1000;
    state.counters["ping_p99_ms"] = ping.p99 / 1000;
    state.counters["p99_ratio"] = ping.p99 > 0 ? reply.p99 / ping.p99 : 0;
    // 100 stands for one core kept busy: 30 s of CPU time in 60 s of play gives 50, and several
    // threads can exceed 100.
    state.counters["server_cpu_pct"] =
        100 * (run.after.cpuSeconds - run.before.cpuSeconds) / run.seconds;
    state.counters["server_rss_mb"] = run.after.rssMiB;
    // The peak covers the whole life of the process, registration with its password hashes
    // included, while the figure above is the memory held when play ended.
    state.counters["server_peak_mb"] = run.after.peakMiB;
    state.counters["errors"] = double(run.totals.errors);
    // Every chat line is heard by the four players of its room.
    state.counters["chat_lost"] = double(run.totals.chatsSent * 4 - run.totals.chatsHeard);
}

// One iteration, because the totals of a second would add to those of the first. Real time is
// reported since the work is done in another process while this one mostly waits.
BENCHMARK(BM_ServerLoad)
    ->ArgNames({"postgres"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the benchmarks run, as their sockets, timers and
    // child process depend on its event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::PgCluster::stop();
    return 0;
}
