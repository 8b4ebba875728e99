// SPDX-License-Identifier: GPL-3.0-or-later
// The server's message handling on arbitrary input: three signed-in players (one of them on two
// connections) send whatever lines the fuzzer makes, while the clock runs on and connections
// drop and come back. Nothing may crash, hang, leak or trip the sanitizers, and every message
// the server sends back must be a JSON object with a type.
//
// Input: lines separated by '\n'. A line's first byte picks what happens:
//   0x00-0x7f  its low two bits pick a connection, the rest of the line is sent on it as text
//   0x80-0xbf  the clock moves on by (byte & 0x3f) * 250 ms
//   0xc0-0xff  the connection (byte & 3) closes (signing out when bit 2 is set) and opens again

#include "Bus.h"
#include "Config.h"
#include "Db.h"
#include "Hub.h"
#include "Log.h"
#include "Secrets.h"
#include "Session.h"

#include "common/Clock.h"
#include "common/Json.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::server;

namespace {

[[noreturn]] void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "server_fuzz: %s: %s\n", what, detail.left(300).toUtf8().constData());
    std::abort();
}

class FuzzPeer : public Peer
{
public:
    void send(const QString& text) override
    {
        Value v;
        try {
            v = Json::parse(text);
        } catch (const JsonParseError&) {
            fail("the server sent text that is not JSON", text);
        }
        if (!v.object() || !v.object()->find(u"t"_s) || !v.object()->find(u"t"_s)->string())
            fail("the server sent a message without a type", text);
        ++sent;
    }
    void close(int, const QString&) override { closing = true; }
    int sent = 0;
    bool closing = false;
};

struct World
{
    ManualClock clock;
    std::unique_ptr<Db> db;
    std::unique_ptr<Bus> bus;
    std::unique_ptr<PasswordWork> passwords;
    std::unique_ptr<Hub> hub;
    FuzzPeer peers[4];
    Session* sessions[4] = {};
    qint64 accounts[4] = {1, 2, 3, 1};

    bool make()
    {
        Config config;
        config.owners = {u"owner"_s};
        QString error;
        db = Db::open(u":memory:"_s, &error);
        if (!db || !db->migrate(&error))
            fail("no database", error);
        const QStringList names{u"owner"_s, u"سارة"_s, u"o'b--;"_s};
        for (int i = 0; i < names.size(); ++i) {
            // A stored hash that matches no password: deleting an account always fails here.
            db->change(u"INSERT INTO accounts (id, name, name_key, email, email_key, pw_hash, "
                       "coins, created) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"_s,
                       {i + 1, names[i], names[i].toCaseFolded(), names[i] + u"@x.org"_s,
                        names[i] + u"@x.org"_s, u"$argon2id$v=19$m=8,t=1,p=1$AAAA$AAAA"_s, 100});
        }
        bus = std::make_unique<Bus>(*db, u"fuzz"_s);
        passwords = std::make_unique<PasswordWork>(1, 4);
        hub = std::make_unique<Hub>(config, *db, *bus, clock, *passwords);
        hub->setSeeds([] { return quint64(7); });
        if (!hub->start())
            fail("the hub did not start", {});
        for (int i = 0; i < 4; ++i)
            open(i);
        return true;
    }

    void open(int i)
    {
        peers[i].closing = false;
        sessions[i] = hub->open(&peers[i], accounts[i], u"key"_s + QString::number(i), u"x"_s);
    }

    void reconnect(int i, bool signOut)
    {
        if (sessions[i])
            hub->closed(sessions[i], signOut ? 1000 : 1006, signOut ? u"bye"_s : QString());
        sessions[i] = nullptr;
        open(i);
    }

    void settle()
    {
        passwords->wait();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ~World()
    {
        settle();
        for (Session*& s : sessions) {
            if (s)
                hub->closed(s, 1006, {});
            s = nullptr;
        }
        settle();
        hub.reset();
        passwords.reset();
        bus.reset();
        db.reset();
    }
};

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "server_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        Log::setSink([](const QString&) {});
        secrets::init();
        return a;
    }();
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    World world;
    world.make();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    int steps = 0;
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty() || ++steps > 200)
            continue;
        const quint8 op = quint8(line[0]);
        if (op < 0x80) {
            const int i = op & 3;
            if (world.sessions[i] && !world.peers[i].closing)
                world.hub->receive(world.sessions[i], QString::fromUtf8(line.mid(1)));
            else
                world.reconnect(i, false);
        } else if (op < 0xc0) {
            world.clock.advance(qint64(op & 0x3f) * 250);
        } else {
            world.reconnect(op & 3, op & 4);
        }
        world.settle();
        // A session the hub ended (an account deleted or banned, a flood) comes back later.
        for (int i = 0; i < 4; ++i) {
            if (world.peers[i].closing && world.sessions[i]) {
                world.hub->closed(world.sessions[i], 1006, {});
                world.sessions[i] = nullptr;
            }
        }
    }
    return 0;
}
