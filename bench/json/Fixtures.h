// The texts the JSON benchmark reads and writes. They are typed out by a small emitter of
// their own, never by the codec under measurement, in the forms other servers send: numbers
// at full double precision, Arabic as \u escapes, indented lists, deep views.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench {

struct Shape
{
    std::string_view name;
    // Several texts of one kind of message, alike in keys and layout but not in values and
    // lengths, read in turn, as a client meets them.
    std::vector<std::string> texts;
    // The most time our reader and writer may take, as a multiple of RapidJSON's; 0 where
    // none is set. Every reader is to be at least 4 times as fast as QJsonDocument.
    double parseGoal = 0;
    double writeGoal = 0;
};

// How many texts of each shape rotate through the iterations.
inline constexpr int textsPerShape = 16;

// Every shape, in the order the report lists them.
const std::vector<Shape>& shapes();

} // namespace velmora::bench
