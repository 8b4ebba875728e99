// Reader and writer speed on three message shapes, each beside RapidJSON and QJsonDocument
// in the same run. bench/json/ratios.py turns a JSON report into the ratios that matter.

#include "common/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

// A fixed pseudo-random sequence, so that every run measures the same texts.
class Sequence
{
public:
    uint32_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state_ >> 33);
    }
    int below(int n) { return int(next() % uint32_t(n)); }
    bool coin() { return (next() & 1) != 0; }

private:
    uint64_t state_ = 0x5EED;
};

const QString words[] = {u"غرفة"_s,    u"الأصدقاء"_s, u"لعبة"_s,   u"سريعة"_s,   u"الجولة"_s,
                         u"الثانية"_s, u"فاز"_s,      u"اللاعب"_s, u"بالورقة"_s, u"الأخيرة"_s,
                         u"مرحبا"_s,   u"بكم"_s,      u"دور"_s,    u"النقاط"_s,  u"حمراء"_s};

QString sentence(Sequence& seq, int wordCount)
{
    QString s;
    for (int i = 0; i < wordCount; ++i) {
        if (i != 0)
            s += u' ';
        s += words[seq.below(int(std::size(words)))];
    }
    return s;
}

J player(Sequence& seq, int seat)
{
    return J{{u"name"_s, u"player_%1"_s.arg(seq.below(100000))},
             {u"disp"_s, sentence(seq, 2)},
             {u"seat"_s, seat},
             {u"ready"_s, seq.coin()},
             {u"coins"_s, double(seq.below(100000))},
             {u"level"_s, double(seq.below(60))},
             {u"voiceMe"_s, seq.coin()},
             {u"rating"_s, 1000 + seq.below(100000) / 100.0}};
}

J room(Sequence& seq)
{
    List players;
    const int seats = 2 + seq.below(3);
    for (int i = 0; i < seats; ++i)
        players.push_back(player(seq, i));
    return J{{u"id"_s, double(seq.below(1000000))},
             {u"name"_s, sentence(seq, 3)},
             {u"game"_s, u"uno"_s},
             {u"owner"_s, u"player_%1"_s.arg(seq.below(100000))},
             {u"private"_s, seq.coin()},
             {u"voice"_s, seq.coin()},
             {u"seats"_s, double(seats)},
             {u"maxSeats"_s, 6.0},
             {u"bet"_s, double(50 * seq.below(20))},
             {u"started"_s, seq.coin()},
             {u"created"_s, 1718100000000.0 + seq.below(1000000)},
             {u"players"_s, players},
             {u"opts"_s, J{{u"rounds"_s, 3.0}, {u"timer"_s, 30.0}, {u"target"_s, 500.0}}}};
}

// About 1 KB: one room record as the room screen receives it.
QByteArray roomRecord()
{
    Sequence seq;
    J r = room(seq);
    List watchers;
    for (int i = 0; i < 3; ++i)
        watchers.push_back(sentence(seq, 2));
    r.put(u"watchers"_s, watchers).put(u"topic"_s, sentence(seq, 16));
    return Json::writeUtf8(J{{u"t"_s, u"room"_s}, {u"room"_s, r}});
}

// About 10 KB: a card game's state with four hands, the table, scores and a log.
QByteArray gameState()
{
    Sequence seq;
    List seats;
    for (int s = 0; s < 4; ++s) {
        List hand;
        for (int c = 0; c < 13; ++c) {
            hand.push_back(J{{u"s"_s, QString(QChar(u"hdcs"[seq.below(4)]))},
                             {u"r"_s, double(1 + seq.below(13))},
                             {u"id"_s, double(seq.below(52))},
                             {u"play"_s, seq.coin()}});
        }
        seats.push_back(J{{u"player"_s, player(seq, s)},
                          {u"hand"_s, hand},
                          {u"score"_s, double(seq.below(500))},
                          {u"tricks"_s, double(seq.below(13))},
                          {u"bid"_s, double(seq.below(8))},
                          {u"time"_s, seq.below(30000) / 1000.0}});
    }
    List log;
    for (int i = 0; i < 60; ++i)
        log.push_back(sentence(seq, 8));
    List scores;
    for (int r = 0; r < 10; ++r)
        scores.push_back(List{double(seq.below(200)), double(seq.below(200)),
                              double(seq.below(200)), double(seq.below(200))});
    return Json::writeUtf8(J{{u"t"_s, u"state"_s},
                             {u"game"_s, u"spades"_s},
                             {u"turn"_s, 2.0},
                             {u"round"_s, 5.0},
                             {u"seats"_s, seats},
                             {u"table"_s, List{1.0, 14.0, 27.0}},
                             {u"log"_s, log},
                             {u"scores"_s, scores},
                             {u"deadline"_s, 1718100000000.0 + seq.below(100000)}});
}

// About 50 KB: the room list of a busy lobby.
QByteArray roomList()
{
    Sequence seq;
    List rooms;
    for (int i = 0; i < 80; ++i)
        rooms.push_back(room(seq));
    return Json::writeUtf8(J{{u"t"_s, u"rooms"_s}, {u"list"_s, rooms}});
}

enum Shape { Room, State, Rooms };

const QByteArray& fixture(Shape shape)
{
    static const QByteArray texts[] = {roomRecord(), gameState(), roomList()};
    return texts[shape];
}

void setBytes(benchmark::State& state, const QByteArray& text)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["bytes"] = double(text.size());
}

// ----- Reading

void ParseVelmoraUtf8(benchmark::State& state, Shape shape)
{
    const QByteArray& text = fixture(shape);
    for (auto _ : state) {
        Value v = Json::parseUtf8(text);
        benchmark::DoNotOptimize(v);
    }
    setBytes(state, text);
}

void ParseVelmoraQString(benchmark::State& state, Shape shape)
{
    const QByteArray& bytes = fixture(shape);
    const QString text = QString::fromUtf8(bytes);
    for (auto _ : state) {
        Value v = Json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    setBytes(state, bytes);
}

void ParseRapidJson(benchmark::State& state, Shape shape)
{
    const QByteArray& text = fixture(shape);
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.constData(), size_t(text.size()));
        benchmark::DoNotOptimize(d.HasParseError());
    }
    setBytes(state, text);
}

void ParseQJsonDocument(benchmark::State& state, Shape shape)
{
    const QByteArray& text = fixture(shape);
    for (auto _ : state) {
        QJsonDocument d = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, text);
}

// ----- What no reader into QString and std::vector can avoid: one heap block per string that
// is not shared and per non-empty container, made and freed. Short keys and short values are
// shared between messages by the reader, so they are left out here as well.

struct Blocks
{
    std::vector<qsizetype> strings;
    std::vector<size_t> lists;
    std::vector<size_t> objects;
};

void collectBlocks(const Value& v, Blocks& blocks)
{
    if (const QString* s = v.string()) {
        if (s->size() > 8)
            blocks.strings.push_back(s->size());
    } else if (const List* l = v.listPtr()) {
        if (!l->empty())
            blocks.lists.push_back(l->size());
        for (const Value& item : *l)
            collectBlocks(item, blocks);
    } else if (const J* o = v.object()) {
        if (!o->isEmpty())
            blocks.objects.push_back(size_t(o->size()));
        for (const auto& [key, item] : o->entries()) {
            if (key.size() > 16)
                blocks.strings.push_back(key.size());
            collectBlocks(item, blocks);
        }
    }
}

void AllocationFloor(benchmark::State& state, Shape shape)
{
    Blocks blocks;
    collectBlocks(Json::parseUtf8(fixture(shape)), blocks);
    std::vector<QString> strings(blocks.strings.size());
    std::vector<List> lists(blocks.lists.size());
    std::vector<std::vector<std::pair<QString, Value>>> objects(blocks.objects.size());
    for (auto _ : state) {
        for (size_t i = 0; i < strings.size(); ++i)
            strings[i] = QString(blocks.strings[i], Qt::Uninitialized);
        for (size_t i = 0; i < lists.size(); ++i)
            lists[i] = List(blocks.lists[i]);
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i].resize(blocks.objects[i]);
        benchmark::ClobberMemory();
        for (auto& s : strings)
            s = QString();
        for (auto& l : lists)
            List().swap(l);
        for (auto& o : objects)
            std::vector<std::pair<QString, Value>>().swap(o);
    }
    setBytes(state, fixture(shape));
}

// ----- Writing, each from its own parsed form of the same text

void WriteVelmoraUtf8(benchmark::State& state, Shape shape)
{
    const Value v = Json::parseUtf8(fixture(shape));
    QByteArray out;
    for (auto _ : state) {
        out = Json::writeUtf8(v);
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, out);
}

void WriteVelmoraQString(benchmark::State& state, Shape shape)
{
    const Value v = Json::parseUtf8(fixture(shape));
    for (auto _ : state) {
        QString out = Json::write(v);
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, fixture(shape));
}

void WriteRapidJson(benchmark::State& state, Shape shape)
{
    const QByteArray& text = fixture(shape);
    rapidjson::Document d;
    d.Parse(text.constData(), size_t(text.size()));
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setBytes(state, text);
}

void WriteQJsonDocument(benchmark::State& state, Shape shape)
{
    const QJsonDocument d = QJsonDocument::fromJson(fixture(shape));
    for (auto _ : state) {
        QByteArray out = d.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
    setBytes(state, fixture(shape));
}

#define VELMORA_SHAPES(fn)                                                                         \
    BENCHMARK_CAPTURE(fn, room_1k, Room);                                                          \
    BENCHMARK_CAPTURE(fn, state_10k, State);                                                       \
    BENCHMARK_CAPTURE(fn, rooms_50k, Rooms)

VELMORA_SHAPES(ParseVelmoraUtf8);
VELMORA_SHAPES(ParseVelmoraQString);
VELMORA_SHAPES(ParseRapidJson);
VELMORA_SHAPES(ParseQJsonDocument);
VELMORA_SHAPES(AllocationFloor);
VELMORA_SHAPES(WriteVelmoraUtf8);
VELMORA_SHAPES(WriteVelmoraQString);
VELMORA_SHAPES(WriteRapidJson);
VELMORA_SHAPES(WriteQJsonDocument);

} // namespace

BENCHMARK_MAIN();
