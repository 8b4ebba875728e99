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
    // Numbers are most of it: the goals for the number paths apply.
    bool numberHeavy = false;
    // Its strings are written with \u escapes.
    bool escaped = false;
};

// How many texts of each shape rotate through the iterations.
inline constexpr int textsPerShape = 16;

// Every shape, in the order the report lists them.
const std::vector<Shape>& shapes();

} // namespace velmora::bench
