// Reader and writer speed beside RapidJSON and QJsonDocument, in one run, on texts that the
// codec under measurement never wrote (bench/json/Fixtures.cpp types them out). Each
// benchmark reads or writes the sixteen texts of its shape in turn, so no cache or size hint
// of the reader sees the same text twice running. Before anything is timed, every text is
// read by all three and the results compared: a reader that reads wrongly is not measured.
// At the end the ratios are printed, medians of interleaved repetitions.

#include "Fixtures.h"
#include "common/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace velmora;
using velmora::bench::Shape;

namespace {

// ----- The inputs, made once per shape

struct Inputs
{
    std::vector<QByteArray> utf8;
    std::vector<QString> utf16;
    std::vector<Value> values;
    std::vector<std::unique_ptr<rapidjson::Document>> rapid;
    std::vector<QJsonDocument> qt;
    int64_t bytes = 0; // of all the texts together
};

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
            if (error.error != QJsonParseError::NoError)
                fail("QJsonDocument refused it: " + error.errorString().toStdString());
        }
    }
    return ok;
}

// Runs body on the shape's texts in turn and counts their bytes.
template <class Body> void rotate(benchmark::State& state, const Inputs& in, Body body)
{
    const size_t count = in.utf8.size();
    size_t next = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += in.utf8[next].size();
        body(next);
        next = next + 1 == count ? 0 : next + 1;
    }
    state.SetBytesProcessed(bytes);
    state.counters["bytes"] = double(in.bytes) / double(count);
}

// ----- The contenders

void ParseVelmoraUtf8(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        Value v = Json::parseUtf8(in.utf8[i]);
        benchmark::DoNotOptimize(v);
    });
}

void ParseVelmoraQString(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        Value v = Json::parse(in.utf16[i]);
        benchmark::DoNotOptimize(v);
    });
}

void ParseRapidJson(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        rapidjson::Document d;
        d.Parse(in.utf8[i].constData(), size_t(in.utf8[i].size()));
        benchmark::DoNotOptimize(d.HasParseError());
    });
}

// RapidJSON's default reading of long numbers may miss the nearest double by a unit or two;
// this is its correctly rounded mode, the one that does what our reader does.
void ParseRapidJsonFull(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        rapidjson::Document d;
        d.Parse<rapidjson::kParseFullPrecisionFlag>(in.utf8[i].constData(),
                                                    size_t(in.utf8[i].size()));
        benchmark::DoNotOptimize(d.HasParseError());
    });
}

void ParseQJsonDocument(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        QJsonDocument d = QJsonDocument::fromJson(in.utf8[i]);
        benchmark::DoNotOptimize(d);
    });
}

// What no reader into QString and std::vector can avoid: one heap block per string that is
// not shared and per non-empty container, made and freed. Short keys and short values are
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

void AllocationFloor(benchmark::State& state, const Inputs& in)
{
    std::vector<Blocks> blocks(in.values.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        collectBlocks(in.values[i], blocks[i]);
    std::vector<QString> strings;
    std::vector<List> lists;
    std::vector<std::vector<std::pair<QString, Value>>> objects;
    rotate(state, in, [&](size_t i) {
        const Blocks& b = blocks[i];
        strings.resize(b.strings.size());
        lists.resize(b.lists.size());
        objects.resize(b.objects.size());
        for (size_t k = 0; k < strings.size(); ++k)
            strings[k] = QString(b.strings[k], Qt::Uninitialized);
        for (size_t k = 0; k < lists.size(); ++k)
            lists[k] = List(b.lists[k]);
        for (size_t k = 0; k < objects.size(); ++k)
            objects[k].resize(b.objects[k]);
        benchmark::ClobberMemory();
        for (auto& s : strings)
            s = QString();
        for (auto& l : lists)
            List().swap(l);
        for (auto& o : objects)
            std::vector<std::pair<QString, Value>>().swap(o);
    });
}

void WriteVelmoraUtf8(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        QByteArray out = Json::writeUtf8(in.values[i]);
        benchmark::DoNotOptimize(out);
    });
}

void WriteVelmoraQString(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        QString out = Json::write(in.values[i]);
        benchmark::DoNotOptimize(out);
    });
}

void WriteRapidJson(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        in.rapid[i]->Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    });
}

void WriteQJsonDocument(benchmark::State& state, const Inputs& in)
{
    rotate(state, in, [&](size_t i) {
        QByteArray out = in.qt[i].toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    });
}

using Contender = void (*)(benchmark::State&, const Inputs&);
const std::pair<const char*, Contender> contenders[] = {
    {"ParseVelmoraUtf8", ParseVelmoraUtf8},     {"ParseVelmoraQString", ParseVelmoraQString},
    {"ParseRapidJson", ParseRapidJson},         {"ParseRapidJsonFull", ParseRapidJsonFull},
    {"ParseQJsonDocument", ParseQJsonDocument}, {"AllocationFloor", AllocationFloor},
    {"WriteVelmoraUtf8", WriteVelmoraUtf8},     {"WriteVelmoraQString", WriteVelmoraQString},
    {"WriteRapidJson", WriteRapidJson},         {"WriteQJsonDocument", WriteQJsonDocument},
};

// ----- The ratios

// Keeps each benchmark's median time (its only time when it ran once).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> median;
    std::map<std::string, double> single;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                single[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double time(const std::string& contender, std::string_view shape) const
    {
        const std::string name = contender + "/" + std::string(shape);
        if (auto it = median.find(name); it != median.end())
            return it->second;
        if (auto it = single.find(name); it != single.end())
            return it->second;
        return NAN;
    }
};

// A ratio and, where a goal applies, whether this run met it.
void cell(double ratio, double goal, bool atMost)
{
    if (std::isnan(ratio)) {
        std::printf("  %9s", "-");
        return;
    }
    const char* mark = "";
    if (goal > 0)
        mark = (atMost ? ratio <= goal : ratio >= goal) ? " ok" : " NO";
    std::printf("  %6.2f%-3s", ratio, mark);
}

void printRatios(const RatioReporter& r)
{
    std::printf("\nJSON: microseconds per text, medians of this run's repetitions, and ratios.\n"
                "RJ: RapidJSON; RJ full: RapidJSON correctly rounded; QJD: QJsonDocument; floor: "
                "only making and\nfreeing the heap blocks our result holds. \"ok\" and \"NO\" "
                "mark the goals: at most the shape's\nmultiple of RapidJSON's time, and at least "
                "4 times as fast as QJsonDocument.\n\n");
    std::printf("%-12s %8s %8s %8s %8s %8s %8s  %9s  %9s  %9s  %9s  %9s\n", "parse", "utf8",
                "QString", "RJ", "RJ full", "QJD", "floor", "utf8/RJ", "QStr/RJ", "utf8/RJfl",
                "QJD/utf8", "QJD/QStr");
    for (const Shape& shape : bench::shapes()) {
        const double utf8 = r.time("ParseVelmoraUtf8", shape.name);
        const double utf16 = r.time("ParseVelmoraQString", shape.name);
        const double rapid = r.time("ParseRapidJson", shape.name);
        const double full = r.time("ParseRapidJsonFull", shape.name);
        const double qt = r.time("ParseQJsonDocument", shape.name);
        const double floor = r.time("AllocationFloor", shape.name);
        std::printf("%-12.*s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f", int(shape.name.size()),
                    shape.name.data(), utf8 / 1e3, utf16 / 1e3, rapid / 1e3, full / 1e3, qt / 1e3,
                    floor / 1e3);
        cell(utf8 / rapid, shape.parseGoal, true);
        cell(utf16 / rapid, shape.parseGoal, true);
        cell(utf8 / full, 0, true);
        cell(qt / utf8, 4.0, false);
        cell(qt / utf16, 4.0, false);
        std::printf("\n");
    }
    std::printf("\n%-12s %8s %8s %8s %8s  %9s  %9s  %9s\n", "write", "utf8", "QString", "RJ", "QJD",
                "utf8/RJ", "QStr/RJ", "QJD/utf8");
    for (const Shape& shape : bench::shapes()) {
        const double utf8 = r.time("WriteVelmoraUtf8", shape.name);
        const double utf16 = r.time("WriteVelmoraQString", shape.name);
        const double rapid = r.time("WriteRapidJson", shape.name);
        const double qt = r.time("WriteQJsonDocument", shape.name);
        std::printf("%-12.*s %8.2f %8.2f %8.2f %8.2f", int(shape.name.size()), shape.name.data(),
                    utf8 / 1e3, utf16 / 1e3, rapid / 1e3, qt / 1e3);
        cell(utf8 / rapid, shape.writeGoal, true);
        cell(utf16 / rapid, shape.writeGoal, true);
        cell(qt / utf8, 0, false);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Unless told otherwise: repetitions in random order, so that a slow spell of the machine
    // falls on all contenders alike, and their medians.
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        }
        return false;
    };
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    if (!given("--benchmark_repetitions")) {
        args.push_back(repetitions);
        if (!given("--benchmark_enable_random_interleaving"))
            args.push_back(interleave);
        if (!given("--benchmark_report_aggregates_only"))
            args.push_back(aggregates);
    }
    if (!given("--benchmark_min_time"))
        args.push_back(minTime);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    if (!prepare()) {
        std::fprintf(stderr, "the readers disagree on the texts: nothing is measured\n");
        return 1;
    }
    for (const Shape& shape : bench::shapes()) {
        for (const auto& [name, contender] : contenders) {
            const std::string full = std::string(name) + "/" + std::string(shape.name);
            const Inputs* in = &inputs()[shape.name];
            benchmark::RegisterBenchmark(
                full.c_str(),
                [contender = contender, in](benchmark::State& state) { contender(state, *in); });
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
