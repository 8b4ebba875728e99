#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class Value;
class J;

// A JSON list: an ordered sequence of values.
using List = std::vector<Value>;

// A JSON object that keeps its keys in insertion order. Every message is one of these.
// The accessors never fail: a missing field, null, or a field of another kind gives a default.
class J
{
public:
    J() = default;
    J(std::initializer_list<std::pair<QString, Value>> fields);

    // Sets key to v. A key already present keeps its position and takes the new value.
    J& put(const QString& key, Value v);

    int integer(const QString& key, int fallback = 0) const;
    qint64 lng(const QString& key, qint64 fallback = 0) const;
    bool boolean(const QString& key) const;
    QString str(const QString& key) const;
    List list(const QString& key) const;
    std::optional<J> obj(const QString& key) const;
    bool has(const QString& key) const;

    // The raw value under key, or nullptr when the key is absent.
    const Value* find(const QString& key) const;
    const Value* find(QStringView key) const;

    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    const std::vector<std::pair<QString, Value>>& entries() const { return entries_; }

    bool operator==(const J& other) const;

    // Objects up to this many keys are searched by a linear scan; larger ones carry a hash
    // index, built when the object is made (never lazily, so concurrent readers are safe).
    static constexpr int linearLimit = 16;

private:
    // Open-addressing table of (key hash << 32 | position + 1), at most half full.
    // Copies are deep: a J is plain data.
    class KeyIndex
    {
    public:
        KeyIndex() = default;
        KeyIndex(KeyIndex&&) noexcept = default;
        KeyIndex& operator=(KeyIndex&&) noexcept = default;
        KeyIndex(const KeyIndex& other);
        KeyIndex& operator=(const KeyIndex& other);

        explicit operator bool() const { return bool(slots_); }
        // Builds the table over the first count hashes.
        static KeyIndex build(const uint32_t* hashes, size_t count);
        // Position of key among entries, or -1.
        qsizetype lookup(const std::pair<QString, Value>* entries, QStringView key,
                         uint32_t hash) const;
        void insert(uint32_t hash, size_t position);

    private:
        std::unique_ptr<uint64_t[]> slots_;
        uint32_t mask_ = 0;
        uint32_t used_ = 0;
        void place(uint64_t slot);
        void grow();
    };

    std::vector<std::pair<QString, Value>> entries_;
    KeyIndex index_;

    qsizetype position(QStringView key, uint32_t hash) const;
    friend class JsonReader;
};

// One JSON value. Integers of 32 and 64 bits exist only in values the client builds;
// the reader makes every number a double.
class Value
{
public:
    enum class Kind { Null, Boolean, Number, Int32, Int64, String, List, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(double d) : data_(d) {}
    Value(int i) : data_(std::int32_t(i)) {}
    Value(qint64 i) : data_(std::int64_t(i)) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(const char16_t* s) : data_(QString::fromUtf16(s)) {}
    Value(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(List l) : data_(std::move(l)) {}
    Value(J o) : data_(std::move(o)) {}

    Kind kind() const { return Kind(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumeric() const;

    // Direct access when the kind is known; nullptr otherwise.
    const QString* string() const { return std::get_if<QString>(&data_); }
    const List* listPtr() const { return std::get_if<List>(&data_); }
    const J* object() const { return std::get_if<J>(&data_); }
    const bool* booleanPtr() const { return std::get_if<bool>(&data_); }
    std::optional<double> number() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    std::variant<std::monostate, bool, double, std::int32_t, std::int64_t, QString, List, J> data_;
    friend class JsonReader;
    friend class JsonWriter;
};

// Forgiving accessors on any value.
J asJ(const Value& v);
int asInt(const Value& v);
QString asStr(const Value& v);
List asList(const Value& v);

// Number conversions shared by the accessors: toward zero, saturating, NaN gives 0.
int toInt32(double d);
qint64 toInt64(double d);

struct JsonParseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
    JsonParseError(const QString& message, qsizetype at)
        : std::runtime_error(message.toStdString()), position(at)
    {}
    // Where the reader stood, in UTF-16 code units from the start of the text; -1 if unknown.
    qsizetype position = -1;
};

// The reader and writer. The reader trusts its input little beyond the forms it accepts;
// it throws JsonParseError on malformed text and never returns a partial result.
class Json
{
public:
    static constexpr int maxDepth = 512;

    static Value parse(QStringView text);
    // The same as parse(QString::fromUtf8(utf8)), without making the QString: a leading
    // byte-order mark is dropped, malformed bytes read as U+FFFD, positions count UTF-16 units.
    static Value parseUtf8(QByteArrayView utf8);
    // Compact text. A number that is not finite is written as null, so the text stays JSON.
    static QString write(const Value& v);
    // The same as write(v).toUtf8().
    static QByteArray writeUtf8(const Value& v);
};

} // namespace velmora
