// The JSON reader on arbitrary bytes: both entry points must agree (value or error text), and
// whatever parses must write text that parses again and writes the same way a second time.

#include "common/Json.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace velmora;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "json_fuzz: %s\n", what);
    std::abort();
}

template <class Parse> std::optional<Value> attempt(Parse parse, std::string& error)
{
    try {
        return parse();
    } catch (const JsonParseError& e) {
        error = e.what();
        return std::nullopt;
    }
}

void checkRoundTrip(const Value& v)
{
    const QString text = Json::write(v);
    std::string error;
    const std::optional<Value> again = attempt([&] { return Json::parse(text); }, error);
    if (!again)
        fail(("written text does not parse: " + error).c_str());
    if (Json::write(*again) != text)
        fail("writing the re-read value gives other text");

    const QByteArray utf8 = Json::writeUtf8(v);
    if (utf8 != text.toUtf8())
        fail("writeUtf8 differs from write().toUtf8()");
    const std::optional<Value> again8 = attempt([&] { return Json::parseUtf8(utf8); }, error);
    if (!again8)
        fail(("written UTF-8 does not parse: " + error).c_str());
    if (Json::writeUtf8(*again8) != utf8)
        fail("writing the re-read UTF-8 value gives other text");
}

// A text that is one number and nothing else, as std::from_chars reads it whole, must read as
// the same double: the reader's quick conversions must round as the general one does.
void checkNumber(const char* text, size_t size, const std::optional<Value>& read)
{
    if (size == 0 || std::strspn(text, "0123456789+-.eE") < size)
        return;
    double expected = 0;
    const auto [end, error] = std::from_chars(text, text + size, expected);
    if (error != std::errc() || end != text + size)
        return;
    const std::optional<double> got = read ? read->number() : std::nullopt;
    if (!got || std::memcmp(&*got, &expected, sizeof expected) != 0)
        fail("a number reads other than std::from_chars reads it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    std::string bytesError;
    const std::optional<Value> fromBytes =
        attempt([&] { return Json::parseUtf8(bytes); }, bytesError);
    std::string textError;
    const QString text = QString::fromUtf8(bytes);
    const std::optional<Value> fromText = attempt([&] { return Json::parse(text); }, textError);

    if (fromBytes.has_value() != fromText.has_value())
        fail("parseUtf8 and parse disagree on success");
    if (bytesError != textError)
        fail(("error texts differ: \"" + bytesError + "\" vs \"" + textError + "\"").c_str());
    if (size < 64) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        checkNumber(text.c_str(), size, fromBytes);
    }
    if (fromText) {
        if (!(*fromBytes == *fromText))
            fail("parseUtf8 and parse give different values");
        checkRoundTrip(*fromText);
    }

    // The same bytes as UTF-16 text, lone surrogates and all.
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    std::string unitsError;
    if (const std::optional<Value> v = attempt([&] { return Json::parse(units); }, unitsError))
        checkRoundTrip(*v);
    return 0;
}
