// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>

namespace velmora::test {

// Server messages gone wrong: a well-formed message of a real type, changed by one kind of
// damage drawn from a weighted table. The same seed gives the same stream.
//
// `banned` and `deleted` are left out of the stream: they sign the player out whatever else
// they carry, which is their purpose, not a fault.
class MessageMutator
{
public:
    explicit MessageMutator(quint32 seed) : rng_(seed) {}

    // One message's text, and the name of the damage done to it.
    QString next()
    {
        int total = 0;
        for (const Kind& k : kinds)
            total += k.weight;
        int at = int(rng_.bounded(total));
        for (const Kind& k : kinds) {
            if (at < k.weight) {
                ++used_[k.name];
                return (this->*k.make)();
            }
            at -= k.weight;
        }
        return {};
    }

    // How often each kind of damage was drawn.
    const std::map<QString, int>& used() const { return used_; }

    struct Kind
    {
        const char* name;
        int weight;
        QString (MessageMutator::*make)();
    };
    static const std::array<Kind, 13> kinds;

    // Well-formed messages of the types the client handles, and two it only passes on.
    static inline const QStringList samples{
        R"({"t":"hello","me":{"name":"salem","disp":"سالم","uname":"salem1","coins":120,"wins":3,"club":"النجوم","inv":"friends","owner":false}})",
        R"({"t":"me","me":{"name":"salem","coins":90,"wins":4}})",
        R"({"t":"gift_redeemed","me":{"name":"salem","coins":150,"wins":4},"coins":60})",
        R"({"t":"error","msg":"room_full"})",
        R"({"t":"event","text":"انضم علي إلى الغرفة"})",
        R"({"t":"chat","from":"علي","text":"مرحبًا بالجميع"})",
        R"({"t":"info","lines":["سطر أول","سطر ثانٍ"]})",
        R"({"t":"friends","list":[{"name":"ali","disp":"علي","online":true}],"incoming":[{"name":"sara","disp":""}],"outgoing":[{"name":"omar"}]})",
        R"({"t":"freq","from":"ليلى"})",
        R"({"t":"unread","count":3})",
        R"({"t":"notifcount","count":2})",
        R"({"t":"notifs","list":[{"text":"إشعار أول"},{"text":"إشعار ثانٍ"}]})",
        R"({"t":"stats","totals":{"games":12,"wins":5},"games":[{"game":"uno","wins":3,"games":7},{"game":"ludo","wins":2,"games":5}]})",
        R"({"t":"history","list":[{"game":"uno","won":true},{"game":"chess","won":false}]})",
        R"({"t":"players","sort":"coins","total":40,"list":[{"name":"ali","online":true,"coins":10,"wins":1}]})",
        R"({"t":"clubs_rank","list":[{"name":"النجوم","pts":30,"matches":12}]})",
        R"({"t":"club","club":{"name":"النجوم","plan":{"games":["uno","ludo"]}}})",
        R"({"t":"tables","list":[{"id":"t1","game":"uno","max":4}]})",
        R"({"t":"admin_users","users":[{"name":"ali","coins":5}]})",
        R"({"t":"gifts","list":[{"code":"ABC123","uses":2}]})",
        R"({"t":"gift_created","gift":{"code":"XYZ789"}})",
        R"({"t":"inbox","list":[{"from":"ali","text":"أهلًا"}],"announcements":[{"text":"صيانة الليلة"}],"unread":1})",
        R"({"t":"bannedlist","list":["omar","zaid"]})",
        R"({"t":"rooms","rooms":[{"id":"r1","host":"ali","game":"uno","players":2,"max":4}]})",
        R"({"t":"room","room":{"id":"r1","game":"uno","host":"ali","players":["ali","salem"],"started":false,"stream":"https://example.org/live","voiceMe":{"joined":false,"seat":1,"mic":false},"voice":{"joined":[0,1]}}})",
        R"({"t":"spectating","room":{"id":"r2","game":"ludo","players":["sara"],"started":true}})",
        R"({"t":"left"})",
        R"({"t":"state","seat":1,"names":["ali","salem"],"view":{"hand":["R5","G7"],"turn":0}})",
        R"({"t":"vaudio","seat":0,"data":"AAAA"})",
        R"({"t":"voice_peers","peers":[0,2]})",
        R"({"t":"voice_peer_join","seat":2})",
        R"({"t":"rtc","from":0,"sdp":"v=0"})",
        R"({"t":"missions","list":[{"id":"m1","done":false}]})",
        R"({"t":"moon_phase","phase":3})",
    };

private:
    // ---- the kinds of damage ----

    QString unchanged() { return sample(); }

    // A field somewhere (a `room` whose `players` is a number, a `hello` whose `me` is a list).
    QString wrongKind()
    {
        return write(changeOne(message(), [this](const Value& old) {
            Value v;
            do
                v = scalarOrContainer();
            while (v.kind() == old.kind());
            return v;
        }));
    }

    // A field left out, at the top or further in.
    QString missingField()
    {
        const Value m = message();
        if (rng_.bounded(2) == 0)
            return write(dropOne(m));
        return write(changeOne(m, [this](const Value& v) { return dropOne(v); }));
    }

    // Numbers past every integer type, and some the double cannot hold either.
    QString hugeNumber()
    {
        static const char* const numbers[] = {
            "1e308",
            "-1e308",
            "1e999",
            "-1e999",
            "9223372036854775808",
            "-9223372036854775809",
            "2147483648",
            "-2147483649",
            "4294967296",
            "9007199254740993",
            "1e-400",
            "-0",
            "123456789012345678901234567890123456789012345678901234567890",
            "0.5",
            "-1"};
        const QString placeholder = QStringLiteral("@@number@@");
        const QString text = write(changeOne(message(), [&](const Value&) { return placeholder; }));
        QString number = QString::fromLatin1(numbers[rng_.bounded(int(std::size(numbers)))]);
        return QString(text).replace(u'"' + placeholder + u'"', number);
    }

    // A field replaced by a tree of values of every kind (a `state` with nested garbage).
    QString nestedGarbage()
    {
        return write(changeOne(message(), [this](const Value&) { return garbage(0); }));
    }

    // A field nested close to the reader's limit of 512 levels, at it, and past it.
    QString deepNesting()
    {
        static const int depths[] = {300, 500, 509, 510, 511, 512, 513, 520, 1000, 20000};
        const int depth = depths[rng_.bounded(int(std::size(depths)))];
        const J m = asJ(message());
        const QString field = fieldOf(m);
        QString inner;
        if (rng_.bounded(2) == 0)
            inner = QString(depth, u'[') + QString(depth, u']');
        else
            inner = QStringLiteral("{\"%1\":").arg(field).repeated(depth) + QStringLiteral("1") +
                    QString(depth, u'}');
        return QStringLiteral("{\"t\":\"%1\",\"%2\":%3}")
            .arg(m.str(QStringLiteral("t")), field, inner);
    }

    // The type itself wrong or missing.
    QString wrongType()
    {
        J m = asJ(message());
        static const char* const types[] = {
            "123",  "null",     "true",      "[\"room\"]",      "{\"t\":\"room\"}",
            "\"\"", "\"ROOM\"", "\"room \"", "\"rooms\\u0000\""};
        if (rng_.bounded(8) == 0) {
            J without;
            for (const auto& [key, value] : m.entries())
                if (key != u"t")
                    without.put(key, value);
            return write(without);
        }
        const QString placeholder = QStringLiteral("@@type@@");
        m.put(QStringLiteral("t"), placeholder);
        return write(m).replace(u'"' + placeholder + u'"',
                                QString::fromLatin1(types[rng_.bounded(int(std::size(types)))]));
    }

    // Cut off anywhere.
    QString truncated()
    {
        const QString text = sample();
        return text.left(int(rng_.bounded(text.size())));
    }

    // A few characters taken out, put in or changed.
    QString damaged()
    {
        QString s = sample();
        for (int i = 0, n = int(rng_.bounded(1, 4)); i < n && !s.isEmpty(); ++i) {
            const int at = int(rng_.bounded(s.size()));
            const QChar c(char16_t(rng_.bounded(0x20, 0x7F)));
            switch (rng_.bounded(3)) {
            case 0:
                s.remove(at, 1);
                break;
            case 1:
                s.insert(at, c);
                break;
            default:
                s[at] = c;
                break;
            }
        }
        return s;
    }

    // Text that was never JSON.
    QString noise()
    {
        QString s;
        for (int i = 0, n = int(rng_.bounded(1, 80)); i < n; ++i)
            s += QChar(char16_t(rng_.bounded(1, 0x700)));
        return s;
    }

    // JSON, but not an object.
    QString bareValue()
    {
        static const char* const values[] = {
            "null", "true", "12", "\"room\"", "[]", "[{\"t\":\"room\"}]", "-0", "1e999", "\"\""};
        return QString::fromLatin1(values[rng_.bounded(int(std::size(values)))]);
    }

    QString emptyFrame()
    {
        static const char* const texts[] = {"", " ", "\n", "\t\r\n "};
        return QString::fromLatin1(texts[rng_.bounded(int(std::size(texts)))]);
    }

    // A string field of up to 200,000 characters.
    QString hugeString()
    {
        static const int lengths[] = {10'000, 50'000, 200'000};
        const int length = lengths[rng_.bounded(int(std::size(lengths)))];
        return write(changeOne(message(), [&](const Value&) {
            return QStringLiteral("مرحبا hello ").repeated(length / 12 + 1).left(length);
        }));
    }

    // ---- building blocks ----

    QString sample() { return samples.at(rng_.bounded(int(samples.size()))); }
    Value message() { return Json::parse(sample()); }
    static QString write(const Value& v) { return Json::write(v); }

    // A field of the message other than its type; "list" for a message with none.
    QString fieldOf(const J& m)
    {
        QStringList keys;
        for (const auto& entry : m.entries())
            if (entry.first != u"t")
                keys.append(entry.first);
        return keys.isEmpty() ? QStringLiteral("list") : keys.at(rng_.bounded(int(keys.size())));
    }

    // v with change applied to one value inside it, chosen by a random walk from the top; the
    // walk never picks a message's type. A message with no other field gets one.
    Value changeOne(const Value& v, const std::function<Value(const Value&)>& change,
                    bool top = true)
    {
        if (const J* o = v.object(); o && (top || (!o->isEmpty() && rng_.bounded(3) != 0))) {
            J copy = *o;
            const QString key = fieldOf(*o);
            const Value* old = o->find(key);
            copy.put(key, old ? changeOne(*old, change, false) : change(Value()));
            return copy;
        }
        if (const List* l = v.listPtr(); l && !l->empty() && rng_.bounded(3) != 0) {
            List copy = *l;
            Value& item = copy[rng_.bounded(int(copy.size()))];
            item = changeOne(item, change, false);
            return copy;
        }
        return change(v);
    }

    // v without one of its fields or items (never a message's type); v itself when it has none.
    Value dropOne(const Value& v)
    {
        if (const J* o = v.object()) {
            const QString key = fieldOf(*o);
            J without;
            for (const auto& [k, value] : o->entries())
                if (k != key)
                    without.put(k, value);
            return without;
        }
        if (const List* l = v.listPtr(); l && !l->empty()) {
            List copy = *l;
            copy.erase(copy.begin() + rng_.bounded(int(copy.size())));
            return copy;
        }
        return v;
    }

    Value scalarOrContainer()
    {
        switch (rng_.bounded(7)) {
        case 0:
            return nullptr;
        case 1:
            return rng_.bounded(2) == 0;
        case 2:
            return double(rng_.bounded(-100, 100));
        case 3:
            return QStringLiteral("نص");
        case 4:
            return QString();
        case 5:
            return List{1, QStringLiteral("a"), nullptr};
        default:
            return J{{QStringLiteral("coins"), QStringLiteral("many")},
                     {QStringLiteral("name"), 7}};
        }
    }

    // Field names the client reads, so that the garbage is looked at.
    Value garbage(int depth)
    {
        static const char* const keys[] = {
            "me",     "name", "disp",  "coins",   "wins",    "list",  "incoming", "outgoing",
            "text",   "from", "lines", "count",   "totals",  "games", "game",     "won",
            "online", "sort", "total", "club",    "plan",    "users", "gift",     "code",
            "unread", "room", "rooms", "players", "started", "seat",  "voiceMe",  "joined",
            "voice",  "mic",  "msg",   "view",    "names",   "stream"};
        switch (rng_.bounded(depth > 5 ? 5 : 8)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return scalarOrContainer();
        case 5:
        case 6: {
            List l;
            for (int i = 0, n = int(rng_.bounded(5)); i < n; ++i)
                l.push_back(garbage(depth + 1));
            return l;
        }
        default: {
            J o;
            for (int i = 0, n = int(rng_.bounded(5)); i < n; ++i)
                o.put(QString::fromLatin1(keys[rng_.bounded(int(std::size(keys)))]),
                      garbage(depth + 1));
            return o;
        }
        }
    }

    QRandomGenerator rng_;
    std::map<QString, int> used_;
};

inline const std::array<MessageMutator::Kind, 13> MessageMutator::kinds{{
    {"unchanged", 8, &MessageMutator::unchanged},
    {"wrong kind", 20, &MessageMutator::wrongKind},
    {"missing field", 12, &MessageMutator::missingField},
    {"huge number", 10, &MessageMutator::hugeNumber},
    {"nested garbage", 12, &MessageMutator::nestedGarbage},
    {"deep nesting", 4, &MessageMutator::deepNesting},
    {"wrong type", 6, &MessageMutator::wrongType},
    {"truncated", 8, &MessageMutator::truncated},
    {"damaged", 8, &MessageMutator::damaged},
    {"noise", 4, &MessageMutator::noise},
    {"bare value", 4, &MessageMutator::bareValue},
    {"empty frame", 3, &MessageMutator::emptyFrame},
    {"huge string", 1, &MessageMutator::hugeString},
}};

} // namespace velmora::test
