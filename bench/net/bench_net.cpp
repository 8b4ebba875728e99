// SPDX-License-Identifier: GPL-3.0-or-later
// Latency of an incoming game state: from the server writing a 10 KB `state` message to
// Net's message signal on the client's event loop, at 100 and 1,000 messages per second,
// over ws:// and over wss:// (certificates made at build time, checked as always).
// The reference in the same run is the same stream as newline-separated JSON over a plain
// TCP socket, parsed and posted the same way; the ratio is the WebSocket layer's cost.
// VELMORA_BENCH_SECONDS sets the length of each stream (default 3 s).

#include "common/Clock.h"
#include "common/Json.h"
#include "net/Net.h"

#include "StreamBench.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace velmora;
using bench::nowMicros;
using bench::Stats;
using bench::statsOf;
using bench::streamSeconds;

namespace {

// A game state of about 10 KB, with "sentAt" first after the type so it is cheap to stamp.
QByteArray stateTail()
{
    const QStringList names{QStringLiteral("سامي"), QStringLiteral("علي"), QStringLiteral("ليلى"),
                            QStringLiteral("مريم")};
    List players;
    for (int p = 0; p < 4; ++p) {
        List cards;
        for (int c = 0; c < 20; ++c)
            cards.push_back(QStringLiteral("%1%2").arg(QChar(u"RGBY"[c % 4])).arg(c % 10));
        players.push_back(J{{QStringLiteral("name"), names[p]},
                            {QStringLiteral("cards"), cards},
                            {QStringLiteral("score"), 120 + p},
                            {QStringLiteral("ready"), p % 2 == 0}});
    }
    List log;
    for (int i = 0; log.size() < 115; ++i)
        log.push_back(QStringLiteral("لعب %1 الورقة الحمراء رقم %2 في الجولة الثانية")
                          .arg(names[i % 4])
                          .arg(i));
    J view{{QStringLiteral("players"), players},
           {QStringLiteral("turn"), 2},
           {QStringLiteral("pile"), List{QStringLiteral("R5"), QStringLiteral("G7")}},
           {QStringLiteral("log"), log}};
    J tail{{QStringLiteral("seat"), 1},
           {QStringLiteral("names"), List(names.begin(), names.end())},
           {QStringLiteral("view"), view}};
    QByteArray text = Json::writeUtf8(tail);
    return text.mid(1); // without its "{": the stamped head goes before it
}

QByteArray stamped(const QByteArray& tail)
{
    return bench::stamped("state", tail);
}

// Runs in its own thread: sends `count` states at `rate` per second to whichever client
// connected, over WebSocket or plain TCP lines.
class StreamServer : public QObject
{
public:
    StreamServer() : tail_(stateTail())
    {
        // Both servers send without Nagle's delay, so that only the client is measured.
        ws_ = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, this);
        wsListener_ = new QTcpServer(this);
        wsListener_->listen(QHostAddress::LocalHost);
        QObject::connect(wsListener_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = wsListener_->nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            ws_->handleConnection(socket);
        });
        QObject::connect(ws_, &QWebSocketServer::newConnection, this,
                         [this] { wsClient_ = ws_->nextPendingConnection(); });
        wssListener_ = new QSslServer(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(readCert("server.pem")));
        tls.setPrivateKey(QSslKey(readCert("server.key"), QSsl::Rsa));
        wssListener_->setSslConfiguration(tls);
        wssListener_->listen(QHostAddress::LocalHost);
        QObject::connect(wssListener_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            QTcpSocket* socket = wssListener_->nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            ws_->handleConnection(socket);
        });
        tcp_ = new QTcpServer(this);
        tcp_->listen(QHostAddress::LocalHost);
        QObject::connect(tcp_, &QTcpServer::newConnection, this, [this] {
            tcpClient_ = tcp_->nextPendingConnection();
            tcpClient_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        });
        pacer_ = new bench::PacedSender([this] { sendOne(); }, this);
    }

    static QByteArray readCert(const char* name)
    {
        QFile file(QStringLiteral(VELMORA_BENCH_CERTS_DIR "/") + QLatin1String(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    quint16 wsPort() const { return wsListener_->serverPort(); }
    quint16 wssPort() const { return wssListener_->serverPort(); }
    quint16 tcpPort() const { return tcp_->serverPort(); }
    qsizetype messageSize() const { return stamped(tail_).size(); }

    void stream(bool overWebSocket, int rate, int count)
    {
        overWebSocket_ = overWebSocket;
        pacer_->start(rate, count);
    }

private:
    void sendOne()
    {
        const QByteArray text = stamped(tail_);
        if (overWebSocket_ && wsClient_)
            wsClient_->sendTextMessage(QString::fromUtf8(text));
        else if (tcpClient_)
            tcpClient_->write(text + '\n');
    }

    QByteArray tail_;
    QWebSocketServer* ws_;
    QTcpServer* wsListener_;
    QSslServer* wssListener_;
    QTcpServer* tcp_;
    QWebSocket* wsClient_ = nullptr;
    QTcpSocket* tcpClient_ = nullptr;
    bench::PacedSender* pacer_;
    bool overWebSocket_ = true;
};

class Harness
{
public:
    Harness()
    {
        thread_.start();
        server_ = new StreamServer;
        server_->moveToThread(&thread_);
    }
    ~Harness()
    {
        QMetaObject::invokeMethod(
            server_, [s = server_] { delete s; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    StreamServer& server() { return *server_; }

    // Runs the event loop (sleeping while idle) until done() or the time is up.
    template <typename Done> static bool spin(Done done, int ms)
    {
        return bench::spin(done, ms, 5);
    }

    void startStream(bool overWebSocket, int rate, int count)
    {
        QMetaObject::invokeMethod(
            server_, [=, s = server_] { s->stream(overWebSocket, rate, count); },
            Qt::QueuedConnection);
    }

private:
    QThread thread_;
    StreamServer* server_;
};

Harness& harness()
{
    static Harness h;
    return h;
}

std::vector<qint64> overWebSocket(bool secure, int rate, int count)
{
    RealClock clock;
    const QString base =
        secure ? QStringLiteral("https://127.0.0.1:%1").arg(harness().server().wssPort())
               : QStringLiteral("http://127.0.0.1:%1").arg(harness().server().wsPort());
    Net net(QStringList{base}, clock);
    net.addTrustedCa(QSslCertificate(StreamServer::readCert("ca.pem")));
    std::vector<qint64> latencies;
    latencies.reserve(size_t(count));
    QObject::connect(&net, &Net::message, [&](const J& m) {
        latencies.push_back(nowMicros() - m.lng(QStringLiteral("sentAt")));
    });
    bool open = false;
    QObject::connect(&net, &Net::opened, [&] { open = true; });
    net.setToken(QStringLiteral("bench"));
    net.connect();
    Harness::spin([&] { return open; }, 5000);
    QThread::msleep(20); // the server thread takes the connection
    harness().startStream(true, rate, count);
    Harness::spin([&] { return latencies.size() >= size_t(count); }, count * 1000 / rate + 5000);
    return latencies;
}

// The same stream as JSON lines over plain TCP, parsed and posted as Net does.
std::vector<qint64> overPlainTcp(int rate, int count)
{
    QTcpSocket socket;
    QObject receiver;
    std::vector<qint64> latencies;
    latencies.reserve(size_t(count));
    QByteArray buffer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &receiver, [&] {
        buffer += socket.readAll();
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
            J m = asJ(Json::parseUtf8(QByteArrayView(buffer).sliced(start, end - start)));
            QMetaObject::invokeMethod(
                &receiver,
                [&latencies, m = std::move(m)] {
                    latencies.push_back(nowMicros() - m.lng(QStringLiteral("sentAt")));
                },
                Qt::QueuedConnection);
        }
        buffer.remove(0, start);
    });
    socket.connectToHost(QHostAddress::LocalHost, harness().server().tcpPort());
    socket.waitForConnected(5000);
    QThread::msleep(20);
    harness().startStream(false, rate, count);
    Harness::spin([&] { return latencies.size() >= size_t(count); }, count * 1000 / rate + 5000);
    return latencies;
}

void BM_StateToMessageSignal(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const bool secure = state.range(1) != 0;
    const int count = std::max(10, int(streamSeconds() * rate));
    Stats ws, tcp;
    for (auto _ : state) {
        ws = statsOf(overWebSocket(secure, rate, count));
        tcp = statsOf(overPlainTcp(rate, count));
    }
    state.counters["bytes"] = double(harness().server().messageSize());
    state.counters["median_us"] = ws.median;
    state.counters["p99_us"] = ws.p99;
    state.counters["tcp_median_us"] = tcp.median;
    state.counters["tcp_p99_us"] = tcp.p99;
    state.counters["median_ratio"] = tcp.median > 0 ? ws.median / tcp.median : 0;
}

BENCHMARK(BM_StateToMessageSignal)
    ->ArgNames({"per_s", "tls"})
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
