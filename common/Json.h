// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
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

    bool isEmpty() const;
    qsizetype size() const;
    const std::vector<std::pair<QString, Value>>& entries() const { return entries_; }

    bool operator==(const J& other) const;

    // Objects up to this many keys are searched by a linear scan; larger ones carry a hash
    // index, built when the object is made (never lazily, so concurrent readers are safe).
    static constexpr int linearLimit = 16;

private:
    // Open-addressing table of (key hash << 32 | position + 1), at most half full; element 0
    // holds the mask and the count, so an object without an index costs one null pointer.
    // Copies are deep: a J is plain data.
    class KeyIndex
    {
    public:
        KeyIndex() = default;
        KeyIndex(KeyIndex&&) noexcept = default;
        KeyIndex& operator=(KeyIndex&&) noexcept = default;
        KeyIndex(const KeyIndex& other);
        KeyIndex& operator=(const KeyIndex& other);

        explicit operator bool() const { return bool(table_); }
        // Builds the table over the first count hashes.
        static KeyIndex build(const uint32_t* hashes, size_t count);
        // Position of key among entries, or -1.
        qsizetype lookup(const std::pair<QString, Value>* entries, QStringView key,
                         uint32_t hash) const;
        void insert(uint32_t hash, size_t position);

    private:
        std::unique_ptr<uint64_t[]> table_;
        uint32_t mask() const { return uint32_t(table_[0] >> 32); }
        uint32_t used() const { return uint32_t(table_[0]); }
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

    // The light kinds fill all eight bytes, since a move copies them whole.
    Value() noexcept { int64_ = 0; }
    Value(std::nullptr_t) noexcept { int64_ = 0; }
    Value(bool b) noexcept : kind_(Kind::Boolean)
    {
        int64_ = 0;
        boolean_ = b;
    }
    Value(double d) noexcept : kind_(Kind::Number) { number_ = d; }
    Value(int i) noexcept : kind_(Kind::Int32)
    {
        int64_ = 0;
        int32_ = std::int32_t(i);
    }
    Value(qint64 i) noexcept : kind_(Kind::Int64) { int64_ = std::int64_t(i); }
    Value(QString s) noexcept : kind_(Kind::String) { new (&string_) QString(std::move(s)); }
    Value(const char16_t* s) : Value(QString::fromUtf16(s)) {}
    Value(const char* utf8) : Value(QString::fromUtf8(utf8)) {}
    Value(List l) noexcept : kind_(Kind::List) { new (&list_) List(std::move(l)); }
    Value(J o) noexcept : kind_(Kind::Object) { new (&object_) J(std::move(o)); }

    Value(const Value& other) { copyFrom(other); }
    Value(Value&& other) noexcept { takeFrom(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~Value() { release(); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumeric() const;

    // Direct access when the kind is known; nullptr otherwise.
    const QString* string() const { return kind_ == Kind::String ? &string_ : nullptr; }
    const List* listPtr() const { return kind_ == Kind::List ? &list_ : nullptr; }
    const J* object() const { return kind_ == Kind::Object ? &object_ : nullptr; }
    const bool* booleanPtr() const { return kind_ == Kind::Boolean ? &boolean_ : nullptr; }
    std::optional<double> number() const;

    bool operator==(const Value& other) const;

private:
    // A tagged union rather than std::variant: the reader moves every value twice and the
    // scalar kinds, most of any message, then move and die without a jump through a table.
    Kind kind_ = Kind::Null;
    union {
        bool boolean_;
        double number_;
        std::int32_t int32_;
        std::int64_t int64_;
        QString string_;
        List list_;
        J object_;
    };

    bool isHeavy() const { return kind_ >= Kind::String; }
    void release()
    {
        if (kind_ == Kind::String) {
            string_.~QString();
            kind_ = Kind::Null;
        } else if (isHeavy()) {
            releaseHeavy();
        }
    }
    void releaseHeavy() noexcept;
    void copyFrom(const Value& other);
    // Moves other's content here (this holds nothing) and leaves other null.
    void takeFrom(Value& other) noexcept
    {
        kind_ = other.kind_;
        if (!isHeavy()) {
            int64_ = other.int64_;
        } else if (kind_ == Kind::String) {
            new (&string_) QString(std::move(other.string_));
            other.string_.~QString();
            other.kind_ = Kind::Null;
        } else {
            takeHeavy(other);
        }
    }
    void takeHeavy(Value& other) noexcept;

    friend class JsonReader;
    friend class JsonWriter;
};

// Defined once Value is complete: the entries' element type needs it.
inline bool J::isEmpty() const
{
    return entries_.empty();
}

inline qsizetype J::size() const
{
    return qsizetype(entries_.size());
}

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
    // Compact text. A number that is not finite is written as null, and a surrogate without
    // its partner as its \u escape, so that the text stays JSON and survives UTF-8.
    static QString write(const Value& v);
    // The same as write(v).toUtf8().
    static QByteArray writeUtf8(const Value& v);
};

} // namespace velmora
