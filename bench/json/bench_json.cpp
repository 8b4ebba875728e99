// Reader and writer speed beside RapidJSON and QJsonDocument, in one run, on texts that the
// codec under measurement never wrote (bench/json/Fixtures.cpp types them out). Each
// contender reads or writes the sixteen texts of its shape in turn, so no cache or size hint
// of the reader sees the same text twice running. Before anything is timed, every text is
// read by all three and the results compared: a reader that reads wrongly is not measured.
//
// Run without arguments it prints the table of ratios: every contender of a shape runs in
// short batches (about a millisecond), in a fresh random order each round, and each ratio is
// the median over the rounds of the two batches' times in that round. A busy machine then
// slows both sides of a ratio alike. --rounds=N sets the rounds (default 41).
// With --benchmark_* arguments it is an ordinary Google Benchmark program instead, one
// benchmark per contender and shape (such as ParseVelmoraUtf8/numbers_10k), for profiling.

#include "Fixtures.h"
#include "common/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

using namespace velmora;
using velmora::bench::Shape;

namespace {

// What no reader into QString and std::vector can avoid: one heap block per string that is
// not shared and per non-empty container, made and freed. Short keys and short values are
// shared between messages by the reader, so they are left out here as well.
struct Blocks
{
    std::vector<qsizetype> strings;
    std::vector<size_t> lists;
    std::vector<size_t> objects;
};

// ----- The inputs, made once per shape

struct Inputs
{
    std::vector<QByteArray> utf8;
    std::vector<QString> utf16;
    std::vector<Value> values;
    std::vector<std::unique_ptr<rapidjson::Document>> rapid;
    std::vector<QJsonDocument> qt;
    std::vector<Blocks> blocks;
    int64_t bytes = 0; // of all the texts together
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

void allocateBlocks(const Blocks& b)
{
    std::vector<QString> strings(b.strings.size());
    std::vector<List> lists(b.lists.size());
    std::vector<std::vector<std::pair<QString, Value>>> objects(b.objects.size());
    for (size_t k = 0; k < strings.size(); ++k)
        strings[k] = QString(b.strings[k], Qt::Uninitialized);
    for (size_t k = 0; k < lists.size(); ++k)
        lists[k] = List(b.lists[k]);
    for (size_t k = 0; k < objects.size(); ++k)
        objects[k].resize(b.objects[k]);
    benchmark::ClobberMemory();
}

std::map<std::string_view, Inputs>& inputs()
{
    static std::map<std::string_view, Inputs> all;
    return all;
}

// ----- The check before measuring: all three readers agree on every text.

bool sameAs(const Value& ours, const rapidjson::Value& theirs, std::string& where)
{
    switch (ours.kind()) {
    case Value::Kind::Null:
        return theirs.IsNull();
    case Value::Kind::Boolean:
        return theirs.IsBool() && theirs.GetBool() == *ours.booleanPtr();
    case Value::Kind::Number:
        // Read with full precision, RapidJSON's double is the correctly rounded one.
        if (!theirs.IsNumber() || *ours.number() != theirs.GetDouble()) {
            char text[96];
            std::snprintf(text, sizeof text, "number %.17g, expected %.17g", *ours.number(),
                          theirs.IsNumber() ? theirs.GetDouble() : NAN);
            where = text;
            return false;
        }
        return true;
    case Value::Kind::String:
        if (!theirs.IsString() ||
            *ours.string() !=
                QString::fromUtf8(theirs.GetString(), qsizetype(theirs.GetStringLength()))) {
            where = "string " + ours.string()->toStdString();
            return false;
        }
        return true;
    case Value::Kind::List: {
        const List& items = *ours.listPtr();
        if (!theirs.IsArray() || theirs.Size() != items.size())
            return false;
        for (rapidjson::SizeType i = 0; i < theirs.Size(); ++i) {
            if (!sameAs(items[i], theirs[i], where))
                return false;
        }
        return true;
    }
    case Value::Kind::Object: {
        const auto& entries = ours.object()->entries();
        if (!theirs.IsObject() || theirs.MemberCount() != entries.size())
            return false;
        size_t i = 0;
        for (auto m = theirs.MemberBegin(); m != theirs.MemberEnd(); ++m, ++i) {
            if (entries[i].first != QString::fromUtf8(m->name.GetString()) ||
                !sameAs(entries[i].second, m->value, where)) {
                if (where.empty())
                    where = "key " + entries[i].first.toStdString();
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool prepare()
{
    bool ok = true;
    for (const Shape& shape : bench::shapes()) {
        Inputs& in = inputs()[shape.name];
        for (size_t i = 0; i < shape.texts.size(); ++i) {
            const std::string& text = shape.texts[i];
            const auto fail = [&](const std::string& why) {
                std::fprintf(stderr, "%.*s, text %zu: %s\n", int(shape.name.size()),
                             shape.name.data(), i, why.c_str());
                ok = false;
            };
            in.utf8.push_back(QByteArray(text.data(), qsizetype(text.size())));
            in.utf16.push_back(QString::fromUtf8(in.utf8.back()));
            in.bytes += qsizetype(text.size());
            try {
                in.values.push_back(Json::parseUtf8(in.utf8.back()));
            } catch (const JsonParseError& e) {
                fail(std::string("our reader refused it: ") + e.what());
                continue;
            }
            if (!(Json::parse(in.utf16.back()) == in.values.back()))
                fail("our two readers differ");
            if (!(Json::parseUtf8(Json::writeUtf8(in.values.back())) == in.values.back()))
                fail("our writer's text does not read back the same");

            // The writers all start from the same, correctly rounded numbers.
            auto& full = *in.rapid.emplace_back(std::make_unique<rapidjson::Document>());
            full.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
            std::string where;
            if (full.HasParseError())
                fail("RapidJSON refused it");
            else if (!sameAs(in.values.back(), full, where))
                fail("our reader and RapidJSON differ: " + where);

            QJsonParseError error;
            in.qt.push_back(QJsonDocument::fromJson(in.utf8.back(), &error));
            collectBlocks(in.values.back(), in.blocks.emplace_back());
            if (error.error != QJsonParseError::NoError)
                fail("QJsonDocument refused it: " + error.errorString().toStdString());
        }
    }
    return ok;
}

// ----- The contenders: each reads or writes text i of its shape once.

using Task = void (*)(const Inputs&, size_t);

struct Contender
{
    const char* name;
    Task task;
};

const Contender contenders[] = {
    {"ParseVelmoraUtf8",
     [](const Inputs& in, size_t i) {
         Value v = Json::parseUtf8(in.utf8[i]);
         benchmark::DoNotOptimize(v);
     }},
    {"ParseVelmoraQString",
     [](const Inputs& in, size_t i) {
         Value v = Json::parse(in.utf16[i]);
         benchmark::DoNotOptimize(v);
     }},
    {"ParseRapidJson",
     [](const Inputs& in, size_t i) {
         rapidjson::Document d;
         d.Parse(in.utf8[i].constData(), size_t(in.utf8[i].size()));
         benchmark::DoNotOptimize(d.HasParseError());
     }},
    // RapidJSON's default reading of long numbers may miss the nearest double by a unit or
    // two; this is its correctly rounded mode, the one that does what our reader does.
    {"ParseRapidJsonFull",
     [](const Inputs& in, size_t i) {
         rapidjson::Document d;
         d.Parse<rapidjson::kParseFullPrecisionFlag>(in.utf8[i].constData(),
                                                     size_t(in.utf8[i].size()));
         benchmark::DoNotOptimize(d.HasParseError());
     }},
    {"ParseQJsonDocument",
     [](const Inputs& in, size_t i) {
         QJsonDocument d = QJsonDocument::fromJson(in.utf8[i]);
         benchmark::DoNotOptimize(d);
     }},
    {"AllocationFloor", [](const Inputs& in, size_t i) { allocateBlocks(in.blocks[i]); }},
    {"WriteVelmoraUtf8",
     [](const Inputs& in, size_t i) {
         QByteArray out = Json::writeUtf8(in.values[i]);
         benchmark::DoNotOptimize(out);
     }},
    {"WriteVelmoraQString",
     [](const Inputs& in, size_t i) {
         QString out = Json::write(in.values[i]);
         benchmark::DoNotOptimize(out);
     }},
    {"WriteRapidJson",
     [](const Inputs& in, size_t i) {
         rapidjson::StringBuffer buffer;
         rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
         in.rapid[i]->Accept(writer);
         benchmark::DoNotOptimize(buffer.GetString());
     }},
    {"WriteQJsonDocument",
     [](const Inputs& in, size_t i) {
         QByteArray out = in.qt[i].toJson(QJsonDocument::Compact);
         benchmark::DoNotOptimize(out);
     }},
};

// ----- The interleaved measurement

using Clock = std::chrono::steady_clock;

// Nanoseconds per text over a batch of count texts, starting at text *next.
double batch(const Contender& c, const Inputs& in, size_t count, size_t& next)
{
    const size_t texts = in.utf8.size();
    const auto start = Clock::now();
    for (size_t k = 0; k < count; ++k) {
        c.task(in, next);
        next = next + 1 == texts ? 0 : next + 1;
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(count);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Per contender of one shape: its time per text in each round.
using Rounds = std::map<std::string, std::vector<double>>;

Rounds measure(const Inputs& in, int rounds, std::mt19937& random)
{
    constexpr double batchNanoseconds = 1e6;
    struct Entry
    {
        const Contender* contender;
        size_t count = 1;
        size_t next = 0;
    };
    std::vector<Entry> entries;
    for (const Contender& c : contenders) {
        Entry e{&c};
        // Warm up, then size the batch to about a millisecond.
        const double first = batch(c, in, in.utf8.size(), e.next);
        const double each = std::min(first, batch(c, in, in.utf8.size(), e.next));
        e.count = std::max<size_t>(1, size_t(batchNanoseconds / std::max(each, 1.0)));
        entries.push_back(e);
    }
    Rounds times;
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(entries.begin(), entries.end(), random);
        for (Entry& e : entries)
            times[e.contender->name].push_back(batch(*e.contender, in, e.count, e.next));
    }
    return times;
}

// The median over the rounds of a / b, each pair from one round.
double ratio(const Rounds& times, const char* a, const char* b)
{
    const std::vector<double>& x = times.at(a);
    const std::vector<double>& y = times.at(b);
    std::vector<double> ratios;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        ratios.push_back(x[i] / y[i]);
    return median(ratios);
}

// A ratio and, where a goal applies, whether this run met it.
void cell(double value, double goal, bool atMost)
{
    const char* mark = "";
    if (goal > 0)
        mark = (atMost ? value <= goal : value >= goal) ? " ok" : " NO";
    std::printf("  %6.2f%-3s", value, mark);
}

void printTable(const std::map<std::string_view, Rounds>& all, int rounds)
{
    std::printf(
        "JSON: microseconds per text (medians of %d interleaved rounds) and ratios (medians of\n"
        "the rounds' own ratios). RJ: RapidJSON; RJ full: RapidJSON correctly rounded; QJD:\n"
        "QJsonDocument; floor: only making and freeing the heap blocks our result holds.\n"
        "\"ok\" and \"NO\" mark the goals: at most the shape's multiple of RapidJSON's time, and\n"
        "at least 4 times as fast as QJsonDocument.\n\n",
        rounds);
    const auto us = [&](const Rounds& t, const char* name) { return median(t.at(name)) / 1e3; };
    std::printf("%-12s %8s %8s %8s %8s %8s %8s  %9s  %9s  %9s  %9s  %9s\n", "parse", "utf8",
                "QString", "RJ", "RJ full", "QJD", "floor", "utf8/RJ", "QStr/RJ", "utf8/RJfl",
                "QJD/utf8", "QJD/QStr");
    for (const Shape& shape : bench::shapes()) {
        const Rounds& t = all.at(shape.name);
        std::printf("%-12.*s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f", int(shape.name.size()),
                    shape.name.data(), us(t, "ParseVelmoraUtf8"), us(t, "ParseVelmoraQString"),
                    us(t, "ParseRapidJson"), us(t, "ParseRapidJsonFull"),
                    us(t, "ParseQJsonDocument"), us(t, "AllocationFloor"));
        cell(ratio(t, "ParseVelmoraUtf8", "ParseRapidJson"), shape.parseGoal, true);
        cell(ratio(t, "ParseVelmoraQString", "ParseRapidJson"), shape.parseGoal, true);
        cell(ratio(t, "ParseVelmoraUtf8", "ParseRapidJsonFull"), 0, true);
        cell(ratio(t, "ParseQJsonDocument", "ParseVelmoraUtf8"), 4.0, false);
        cell(ratio(t, "ParseQJsonDocument", "ParseVelmoraQString"), 4.0, false);
        std::printf("\n");
    }
    std::printf("\n%-12s %8s %8s %8s %8s  %9s  %9s  %9s\n", "write", "utf8", "QString", "RJ", "QJD",
                "utf8/RJ", "QStr/RJ", "QJD/utf8");
    for (const Shape& shape : bench::shapes()) {
        const Rounds& t = all.at(shape.name);
        std::printf("%-12.*s %8.2f %8.2f %8.2f %8.2f", int(shape.name.size()), shape.name.data(),
                    us(t, "WriteVelmoraUtf8"), us(t, "WriteVelmoraQString"),
                    us(t, "WriteRapidJson"), us(t, "WriteQJsonDocument"));
        cell(ratio(t, "WriteVelmoraUtf8", "WriteRapidJson"), shape.writeGoal, true);
        cell(ratio(t, "WriteVelmoraQString", "WriteRapidJson"), shape.writeGoal, true);
        cell(ratio(t, "WriteQJsonDocument", "WriteVelmoraUtf8"), 0, false);
        std::printf("\n");
    }
}

int runTable(int rounds)
{
    std::mt19937 random(7);
    std::map<std::string_view, Rounds> all;
    for (const Shape& shape : bench::shapes())
        all[shape.name] = measure(inputs()[shape.name], rounds, random);
    printTable(all, rounds);
    return 0;
}

// ----- As a Google Benchmark program

int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const Shape& shape : bench::shapes()) {
        for (const Contender& c : contenders) {
            const std::string name = std::string(c.name) + "/" + std::string(shape.name);
            const Inputs* in = &inputs()[shape.name];
            benchmark::RegisterBenchmark(
                name.c_str(), [task = c.task, in](benchmark::State& state) {
                    const size_t texts = in->utf8.size();
                    size_t next = 0;
                    int64_t bytes = 0;
                    for (auto _ : state) {
                        bytes += in->utf8[next].size();
                        task(*in, next);
                        next = next + 1 == texts ? 0 : next + 1;
                    }
                    state.SetBytesProcessed(bytes);
                    state.counters["bytes"] = double(in->bytes) / double(texts);
                });
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!prepare()) {
        std::fprintf(stderr, "the readers disagree on the texts: nothing is measured\n");
        return 1;
    }
    int rounds = 41;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark", 11) == 0)
            return runBenchmarks(argc, argv);
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            std::fprintf(stderr, "usage: bench_json [--rounds=N | --benchmark_...]\n");
            return 1;
        }
    }
    return runTable(rounds);
}
