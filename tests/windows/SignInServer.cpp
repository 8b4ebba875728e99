// SPDX-License-Identifier: GPL-3.0-or-later
// The game server the Windows client signs in to under Wine: the test server on 127.0.0.1
// over plain http:// and ws://, answering /login with a token. It writes its port, then one
// line per request and per WebSocket event, and ends when its standard input closes.
//   lines: "port N", "http METHOD TARGET BODY", "ws open", "ws text TEXT", "ws closed"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

using velmora::test::TestServer;

namespace {

void say(const QByteArray& line)
{
    // One line each, newlines inside a body written as \n so the reader can split on them.
    QByteArray text = line;
    text.replace('\n', "\\n");
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    server.reply("/login", 200,
                 R"({"token":"wine-token-7","me":{"name":"tester","disp":"Tester","coins":3}})");
    server.reply("/version", 200, R"({"version":"1.0"})");
    QObject::connect(&server, &TestServer::requestReceived, &server, [&server] {
        const TestServer::Request request = server.requests().constLast();
        say("http " + request.method + ' ' + request.target + ' ' + request.body);
    });
    QObject::connect(&server, &TestServer::clientOpened, &server, [] { say("ws open"); });
    QObject::connect(&server, &TestServer::messageReceived, &server,
                     [](const QString& text) { say("ws text " + text.toUtf8()); });
    QObject::connect(&server, &TestServer::clientClosed, &server, [] { say("ws closed"); });
    if (!server.start()) {
        std::fprintf(stderr, "sign-in server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    say("port " + QByteArray::number(server.port()));

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char byte = 0;
        if (std::fread(&byte, 1, 1, stdin) == 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
