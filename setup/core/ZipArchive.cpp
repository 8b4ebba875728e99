// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace velmora::setup {
namespace {

// Reads a ZIP archive from memory in two stages. ZipArchive::open finds the end record, walks the
// central directory and turns its records into ZipEntry values; EntryReader::open then takes one
// entry, checks its local header and prepares the counters that next() advances chunk by chunk.
// Sizes, CRC and method come from the central directory, while the local header only shows where
// the data starts. Since next() compares size and CRC as it goes, content is known to be whole
// only once it has returned the empty chunk. One reader can serve many entries in turn.
constexpr std::uint32_t endOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t directoryEntrySignature = 0x02014b50;
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::size_t endOfDirectorySize = 22;
constexpr std::size_t directoryEntrySize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t maxCommentSize = 0xFFFF;
constexpr std::size_t chunkSize = 256 * 1024;

constexpr std::uint16_t hostUnix = 3;
constexpr std::uint16_t hostMacOs = 19;
constexpr std::uint32_t msDosFolderAttribute = 0x10;
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixFolderType = 0040000;

// Does no bounds check of its own: callers must first make sure that the bytes from at onwards
// exist.
std::uint16_t read16(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Each byte is widened before its shift, since a plain int could overflow into its sign bit at 24.
// Low byte first: 50 4B 05 06 reads as 0x06054b50.
std::uint32_t read32(Bytes bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The record whose comment length reaches exactly to the end of the archive, searched from
// the end so that a comment holding the signature cannot mislead.
std::optional<std::size_t> findEndOfDirectory(Bytes bytes)
{
    // Needs at least 22 bytes, which open() checks beforehand; with fewer, the unsigned
    // subtraction would wrap. The comment length is a 16-bit field, so the record cannot start
    // more than 65535 bytes before last.
    const std::size_t last = bytes.size() - endOfDirectorySize;
    const std::size_t first = last > maxCommentSize ? last - maxCommentSize : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (read32(bytes, at) == endOfDirectorySignature &&
            at + endOfDirectorySize + read16(bytes, at + 20) == bytes.size()) {
            return at;
        }
    }
    return std::nullopt;
}

// The high byte of madeBy names the host system, and Unix-like hosts keep the file mode in the
// upper 16 bits of the attributes. For example 0x41ED0010 shifts down to 0x41ED, octal 040755, and
// the mask leaves 040000, a folder.
bool isFolder(std::uint16_t madeBy, std::uint32_t externalAttributes, const std::string& name)
{
    const std::uint16_t host = madeBy >> 8;
    if (!name.empty() && name.back() == '/') {
        return true;
    }
    if ((host == hostUnix || host == hostMacOs) &&
        ((externalAttributes >> 16) & unixTypeMask) == unixFolderType) {
        return true;
    }
    // Unix archivers set the MS-DOS attribute too, so it counts whatever the host.
    return (externalAttributes & msDosFolderAttribute) != 0;
}

} // namespace

std::optional<ZipArchive> ZipArchive::open(Bytes bytes, std::string& error)
{
    if (bytes.size() < endOfDirectorySize) {
        error = "the archive is too short to be a ZIP file";
        return std::nullopt;
    }
    const std::optional<std::size_t> end = findEndOfDirectory(bytes);
    if (!end) {
        error = "no ZIP end of central directory record was found";
        return std::nullopt;
    }
    const std::uint16_t disk = read16(bytes, *end + 4);
    const std::uint16_t directoryDisk = read16(bytes, *end + 6);
    const std::uint16_t entriesHere = read16(bytes, *end + 8);
    const std::uint16_t entryCount = read16(bytes, *end + 10);
    const std::uint32_t directorySize = read32(bytes, *end + 12);
    const std::uint32_t directoryOffset = read32(bytes, *end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount) {
        error = "the archive is split over several parts";
        return std::nullopt;
    }
    // The all-ones values mean that the real number sits in a ZIP64 record, so a plain archive
    // ends at 65534 entries.
    if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        error = "the archive uses ZIP64 records, which are not supported";
        return std::nullopt;
    }
    // Added in 64 bits, as two 32-bit fields could wrap round and pass. The directory must end at
    // or before the end record.
    if (static_cast<std::uint64_t>(directoryOffset) + directorySize > *end) {
        error = "the central directory lies outside the archive";
        return std::nullopt;
    }

    ZipArchive archive;
    // Only a view is kept, so the caller's buffer has to outlive the archive and its readers.
    archive.bytes_ = bytes;
    archive.directoryOffset_ = directoryOffset;
    archive.entries_.reserve(entryCount);
    const std::size_t directoryEnd = static_cast<std::size_t>(directoryOffset) + directorySize;
    std::size_t at = directoryOffset;
    for (std::size_t index = 0; index < entryCount; ++index) {
        // The size test has to come first, because read32 would otherwise run past the directory.
        if (at + directoryEntrySize > directoryEnd ||
            read32(bytes, at) != directoryEntrySignature) {
            error = "central directory entry " + std::to_string(index + 1) + " is malformed";
            return std::nullopt;
        }
        const std::size_t nameLength = read16(bytes, at + 28);
        const std::size_t extraLength = read16(bytes, at + 30);
        const std::size_t commentLength = read16(bytes, at + 32);
        const std::size_t recordEnd =
            at + directoryEntrySize + nameLength + extraLength + commentLength;
        if (recordEnd > directoryEnd) {
            error = "central directory entry " + std::to_string(index + 1) + " is malformed";
            return std::nullopt;
        }
        ZipEntry entry;
        entry.flags = read16(bytes, at + 8);
        entry.method = read16(bytes, at + 10);
        entry.crc = read32(bytes, at + 16);
        entry.compressedSize = read32(bytes, at + 20);
        entry.size = read32(bytes, at + 24);
        entry.localHeaderOffset = read32(bytes, at + 42);
        const auto* name = reinterpret_cast<const char*>(bytes.data() + at + directoryEntrySize);
        entry.name.assign(name, nameLength);
        entry.folder = isFolder(read16(bytes, at + 4), read32(bytes, at + 38), entry.name);
        archive.entries_.push_back(std::move(entry));
        at = recordEnd;
    }
    return archive;
}

// Lives behind a pointer because zlib's state refers back to its z_stream, which therefore must
// not move. The initialised flag makes end() harmless to repeat and keeps inflateEnd away from a
// stream that was never set up.
struct EntryReader::Inflater
{
    z_stream stream{};
    bool initialised = false;
    std::array<std::uint8_t, chunkSize> buffer{};

    ~Inflater() { end(); }
    void end()
    {
        if (initialised) {
            inflateEnd(&stream);
            initialised = false;
        }
    }
};

// Defined here, where Inflater is a complete type, as unique_ptr needs that to delete it.
EntryReader::EntryReader() = default;
EntryReader::~EntryReader() = default;

// Starts from close(), so a failed open leaves the reader finished and next() would report an
// empty end: the result must be checked to tell a refused entry from an empty one.
bool EntryReader::open(const ZipArchive& archive, const ZipEntry& entry)
{
    close();
    const Bytes bytes = archive.bytes();
    const std::uint64_t header = entry.localHeaderOffset;
    if (header + localHeaderSize > archive.directoryOffset() ||
        read32(bytes, static_cast<std::size_t>(header)) != localHeaderSignature) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(header);
    // The name and extra lengths are read again from the local header, because its extra field may
    // differ in length from the directory's copy.
    const std::uint64_t start =
        header + localHeaderSize + read16(bytes, at + 26) + read16(bytes, at + 28);
    if (start + entry.compressedSize > archive.directoryOffset()) {
        return false;
    }
    if ((entry.flags & 0x0001) != 0) {
        return false; // encrypted
    }
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size) {
            return false;
        }
        deflated_ = false;
    } else if (entry.method == 8) {
        if (!inflater_) {
            inflater_ = std::make_unique<Inflater>();
        }
        // close() has already released the old zlib state, so the struct can be overwritten
        // without a leak. Negative window bits select raw deflate data, which is how ZIP stores
        // it, without a zlib header.
        inflater_->stream = z_stream{};
        if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) {
            return false;
        }
        inflater_->initialised = true;
        deflated_ = true;
    } else {
        return false;
    }
    data_ = bytes.subspan(static_cast<std::size_t>(start),
                          static_cast<std::size_t>(entry.compressedSize));
    expectedSize_ = entry.size;
    expectedCrc_ = entry.crc;
    produced_ = 0;
    crc_ = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    position_ = 0;
    finished_ = false;
    failed_ = false;
    if (deflated_) {
        inflater_->stream.next_in = const_cast<Bytef*>(data_.data());
        inflater_->stream.avail_in = static_cast<uInt>(data_.size());
    }
    return true;
}

// Stored data is cut into views of at most 256 KiB: 300000 bytes come out as 262144, then 37856,
// then an empty chunk. Deflated data fills the reader's own buffer, which the next call
// overwrites. A failure is remembered until the entry is closed or another is opened.
std::optional<Bytes> EntryReader::next()
{
    if (failed_) {
        return std::nullopt;
    }
    while (!finished_) {
        Bytes chunk;
        bool streamEnded = false;
        if (!deflated_) {
            const std::size_t length = std::min(chunkSize, data_.size() - position_);
            chunk = data_.subspan(position_, length);
            position_ += length;
            streamEnded = position_ == data_.size();
        } else {
            z_stream& stream = inflater_->stream;
            stream.next_out = inflater_->buffer.data();
            stream.avail_out = static_cast<uInt>(inflater_->buffer.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR here means the input ran out before the end of the stream.
            if (status != Z_OK && status != Z_STREAM_END) {
                failed_ = true;
                return std::nullopt;
            }
            chunk = Bytes(inflater_->buffer.data(), inflater_->buffer.size() - stream.avail_out);
            streamEnded = status == Z_STREAM_END;
        }
        produced_ += chunk.size();
        crc_ = static_cast<std::uint32_t>(crc32_z(crc_, chunk.data(), chunk.size()));
        // Too much output fails at once rather than at the end, and the final chunk is withheld
        // when the totals do not match. Earlier chunks have already been handed out by then.
        if (produced_ > expectedSize_ ||
            (streamEnded && (produced_ != expectedSize_ || crc_ != expectedCrc_))) {
            failed_ = true;
            return std::nullopt;
        }
        if (streamEnded) {
            finished_ = true;
            // Frees zlib's state but not the buffer, so the chunk returned below stays readable.
            // After a stored entry this does nothing, even if an inflater remains from an earlier
            // one.
            if (inflater_) {
                inflater_->end();
            }
        }
        // An empty chunk would look like the end to the caller. The stream can finish without new
        // output, for instance when the content exactly filled the previous buffer; the loop then
        // exits through finished_.
        if (!chunk.empty()) {
            return chunk;
        }
    }
    return Bytes{};
}

// Also serves to abandon an entry halfway. The Inflater object is kept, so the next deflated entry
// reuses its buffer.
void EntryReader::close()
{
    if (inflater_) {
        inflater_->end();
    }
    data_ = {};
    finished_ = true;
    failed_ = false;
}

} // namespace velmora::setup
