// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

namespace velmora::setup {
namespace {

// Writes a ZIP archive to a file front to back, returning only to fill in each entry's CRC and
// sizes. After open(), the add methods all go through addEntry, which pulls content from a
// callable, writes it and records the entry in written_. finish() turns that list into the central
// directory and closes the file. The first failure is kept in error_, and callers have to act on
// each false result, since a failed entry leaves its bytes in the file.
constexpr std::size_t chunkSize = 256 * 1024;
constexpr std::uint64_t zipLimit = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t utf8NamesFlag = 1 << 11;

// Writes the low byte first and silently drops anything above 16 bits, so ranges must be checked
// before the call.
void add16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void add32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    add16(out, value & 0xFFFF);
    add16(out, value >> 16);
}

// The condition groups as (method == 8 || folder). ZIP counts versions in tenths: deflated data
// and folders need 2.0, a plain stored file 1.0.
std::uint16_t versionNeeded(std::uint16_t method, bool folder)
{
    return method == 8 || folder ? 20 : 10;
}

} // namespace

// Reached with an open file when finish() did not run to its end; closing here writes no
// directory.
ZipWriter::~ZipWriter()
{
    if (file_) {
        std::fclose(file_);
    }
}

// Keeps the earliest message, the one nearest the cause, and returns false so that callers can
// return its result directly.
bool ZipWriter::fail(std::string message)
{
    if (error_.empty()) {
        error_ = std::move(message);
    }
    return false;
}

bool ZipWriter::put(const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, file_) == size ||
           fail("cannot write the archive");
}

bool ZipWriter::open(const std::filesystem::path& path)
{
    file_ = std::fopen(path.string().c_str(), "wb");
    return file_ || fail("cannot create " + path.string());
}

// Call this before the first entry: the local headers take the values as they are written, the
// directory takes them in finish(), and a change in between would make them differ. UTC keeps the
// result independent of the local time zone.
void ZipWriter::setTimestamp(std::int64_t secondsSinceEpoch)
{
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    const std::tm* found = std::gmtime(&time);
    if (!found || found->tm_year < 80) {
        return; // before what a ZIP time can hold
    }
    const std::tm parts = *found;
    // Seconds are stored halved to fit five bits: 14:30:10 becomes 14, 30 and 5, or 0x73C5. ZIP
    // years count from 1980 and tm_year from 1900, hence the 80, while tm_mon starts at 0.
    dosTime_ = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) |
                                          (parts.tm_sec / 2));
    dosDate_ = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) |
                                          parts.tm_mday);
}

// The read callable fills the buffer and returns the number of bytes, 0 at the end or a negative
// number on failure. It is not asked for the total beforehand, so the header goes out with zeros
// and is completed afterwards.
template <typename Read>
bool ZipWriter::addEntry(const std::string& name, Method method, Attributes attributes, Read&& read)
{
    if (!file_) {
        return fail("the archive is not open");
    }
    const long start = std::ftell(file_);
    if (start < 0 || static_cast<std::uint64_t>(start) >= zipLimit || name.size() > 0xFFFF) {
        return fail("the archive is too large for a ZIP file without ZIP64");
    }
    const bool folder = !name.empty() && name.back() == '/';
    const auto methodCode = static_cast<std::uint16_t>(method);
    std::vector<std::uint8_t> header;
    add32(header, 0x04034b50);
    add16(header, versionNeeded(methodCode, folder));
    add16(header, utf8NamesFlag);
    add16(header, methodCode);
    add16(header, dosTime_);
    add16(header, dosDate_);
    add32(header, 0); // crc, sizes: filled in once known
    add32(header, 0);
    add32(header, 0);
    add16(header, static_cast<std::uint32_t>(name.size()));
    add16(header, 0);
    header.insert(header.end(), name.begin(), name.end());
    if (!put(header.data(), header.size())) {
        return false;
    }

    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    uLong crc = crc32_z(0, nullptr, 0);
    std::array<std::uint8_t, chunkSize> input{};
    std::array<std::uint8_t, chunkSize> output{};
    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer, giving the raw deflate data that
    // ZIP entries hold.
    if (method == Method::Deflated && deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED,
                                                   -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail("cannot start compression");
    }
    bool ok = true;
    while (ok) {
        long got = read(input.data(), input.size());
        if (got < 0) {
            // Leaves the loop instead of returning, so that deflateEnd below still frees the
            // compressor.
            ok = fail("cannot read the content of " + name);
            break;
        }
        const auto length = static_cast<std::size_t>(got);
        size += length;
        crc = crc32_z(crc, input.data(), length);
        if (method == Method::Stored) {
            ok = put(input.data(), length);
            compressedSize += length;
        } else {
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(length);
            // The empty read is what finishes the stream, which is why the loop tests for the end
            // only after compressing. An empty deflated file thus still gets a few compressed
            // bytes.
            const int flush = length == 0 ? Z_FINISH : Z_NO_FLUSH;
            int status = Z_OK;
            // A full output buffer may mean that more is waiting, so it is drained before input is
            // overwritten by the next read. While finishing, the loop goes on until zlib reports
            // the end of the stream.
            do {
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                status = deflate(&stream, flush);
                const std::size_t produced = output.size() - stream.avail_out;
                compressedSize += produced;
                ok = put(output.data(), produced);
            } while (ok &&
                     (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
        }
        if (length == 0) {
            break;
        }
    }
    if (method == Method::Deflated) {
        deflateEnd(&stream);
    }
    if (!ok) {
        return false;
    }
    if (size >= zipLimit || compressedSize >= zipLimit) {
        return fail(name + " is too large for a ZIP file without ZIP64");
    }

    std::vector<std::uint8_t> sizes;
    add32(sizes, static_cast<std::uint32_t>(crc));
    add32(sizes, static_cast<std::uint32_t>(compressedSize));
    add32(sizes, static_cast<std::uint32_t>(size));
    const long end = std::ftell(file_);
    // The CRC sits 14 bytes into the local header, after the 4-byte signature and five 2-byte
    // fields, with both sizes right behind it. The second seek returns to the end, where the next
    // entry must start.
    if (std::fseek(file_, start + 14, SEEK_SET) != 0 || !put(sizes.data(), sizes.size()) ||
        std::fseek(file_, end, SEEK_SET) != 0) {
        return fail("cannot write the archive");
    }
    // Recorded only after everything succeeded, so a failed entry never appears in the directory.
    written_.push_back({name, methodCode, static_cast<std::uint32_t>(crc),
                        static_cast<std::uint32_t>(compressedSize),
                        static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(start),
                        attributes});
    return true;
}

// The trailing "/" is what marks an entry as a folder for addEntry and finish(). A callable that
// returns 0 at once gives it no content.
bool ZipWriter::addFolder(const std::string& name, Attributes attributes)
{
    const std::string folderName = name.ends_with('/') ? name : name + "/";
    return addEntry(folderName, Method::Stored, attributes,
                    [](std::uint8_t*, std::size_t) { return 0L; });
}

bool ZipWriter::addFile(const std::string& name, const std::filesystem::path& source, Method method,
                        Attributes attributes)
{
    std::FILE* in = std::fopen(source.string().c_str(), "rb");
    if (!in) {
        return fail("cannot open " + source.string());
    }
    const bool ok =
        addEntry(name, method, attributes, [in](std::uint8_t* buffer, std::size_t size) {
            const std::size_t got = std::fread(buffer, 1, size, in);
            // fread returns 0 both at the end of the file and on an error; ferror tells them
            // apart, so an unreadable file does not pass as a short one.
            return got == 0 && std::ferror(in) ? -1L : static_cast<long>(got);
        });
    std::fclose(in);
    return ok;
}

bool ZipWriter::addBytes(const std::string& name, std::span<const std::uint8_t> content,
                         Method method, Attributes attributes)
{
    std::size_t position = 0;
    return addEntry(name, method, attributes, [&](std::uint8_t* buffer, std::size_t size) {
        // Once position reaches the end the length becomes 0, which addEntry takes as the end of
        // the content.
        const std::size_t length = std::min(size, content.size() - position);
        std::copy_n(content.data() + position, length, buffer);
        position += length;
        return static_cast<long>(length);
    });
}

// Must come after the last entry, as the current file position becomes the directory's offset. The
// directory is built in memory first, because the end record needs its size.
bool ZipWriter::finish()
{
    if (!file_) {
        return fail("the archive is not open");
    }
    const long directoryStart = std::ftell(file_);
    std::vector<std::uint8_t> directory;
    for (const Written& entry : written_) {
        const bool folder = entry.name.ends_with('/');
        add32(directory, 0x02014b50);
        add16(directory, entry.attributes.madeBy);
        add16(directory, versionNeeded(entry.method, folder));
        add16(directory, utf8NamesFlag);
        add16(directory, entry.method);
        add16(directory, dosTime_);
        add16(directory, dosDate_);
        add32(directory, entry.crc);
        add32(directory, entry.compressedSize);
        add32(directory, entry.size);
        add16(directory, static_cast<std::uint32_t>(entry.name.size()));
        add16(directory, 0); // extra
        add16(directory, 0); // comment
        add16(directory, 0); // disk
        add16(directory, 0); // internal attributes
        add32(directory, entry.attributes.external);
        add32(directory, entry.offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    // 0xFFFF entries are refused as well, since that count is reserved as the ZIP64 marker and
    // ZipArchive::open rejects it.
    if (written_.size() >= 0xFFFF ||
        static_cast<std::uint64_t>(directoryStart) + directory.size() >= zipLimit) {
        return fail("the archive is too large for a ZIP file without ZIP64");
    }
    // Taken before the end record is appended to the same buffer, so it covers the entries alone.
    const auto directorySize = static_cast<std::uint32_t>(directory.size());
    add32(directory, 0x06054b50);
    add16(directory, 0);
    add16(directory, 0);
    add16(directory, static_cast<std::uint32_t>(written_.size()));
    add16(directory, static_cast<std::uint32_t>(written_.size()));
    add32(directory, directorySize);
    add32(directory, static_cast<std::uint32_t>(directoryStart));
    add16(directory, 0);
    const bool ok = put(directory.data(), directory.size());
    // Closing flushes buffered data, so a full disk may show up only here. The pointer is cleared
    // whatever the result, or the destructor would close the file twice.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok && (closed || fail("cannot write the archive"));
}

} // namespace velmora::setup
