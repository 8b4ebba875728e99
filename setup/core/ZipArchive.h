// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::setup {

using Bytes = std::span<const std::uint8_t>;

struct ZipEntry
{
    std::string name; // as stored, "/" between parts
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    bool folder = false;
};

// A ZIP archive read in place from memory: only the directory is parsed up front, and the
// entries' bytes are never copied.
class ZipArchive
{
public:
    // Fails with a description when the bytes hold no readable ZIP directory.
    static std::optional<ZipArchive> open(Bytes bytes, std::string& error);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    Bytes bytes() const { return bytes_; }
    // Entry data may not reach into the directory that follows it.
    std::uint64_t directoryOffset() const { return directoryOffset_; }

private:
    Bytes bytes_;
    std::uint64_t directoryOffset_ = 0;
    std::vector<ZipEntry> entries_;
};

// Streams one entry's content in chunks, inflating deflated entries. Each chunk is a view
// that stays valid until the next call: stored data is handed out straight from the archive.
class EntryReader
{
public:
    EntryReader();
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // False when the content cannot be read at all: a bad local header, data outside the
    // archive, encryption, or a method other than stored and deflated.
    bool open(const ZipArchive& archive, const ZipEntry& entry);
    // The next chunk; empty at the end. Nothing when the data is corrupt or its size or CRC
    // differs from the directory's.
    std::optional<Bytes> next();
    void close();

private:
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    Bytes data_;
    std::uint64_t expectedSize_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t expectedCrc_ = 0;
    std::uint32_t crc_ = 0;
    std::size_t position_ = 0;
    bool deflated_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

} // namespace velmora::setup
