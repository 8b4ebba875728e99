// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmora::setup {

// Writes a ZIP archive entry by entry, streaming file content from disk. Names are UTF-8
// with "/" between parts. No ZIP64: the archive must stay under 4 GiB.
class ZipWriter
{
public:
    enum class Method : std::uint16_t { Stored = 0, Deflated = 8 };

    // How an entry describes itself: the system that made it and its attribute word.
    struct Attributes
    {
        std::uint16_t madeBy;
        std::uint32_t external;
    };
    static constexpr std::uint16_t unixHost = 3 << 8 | 20;
    static constexpr Attributes unixFolder{unixHost, (0040755u << 16) | 0x10};
    static constexpr Attributes unixFile{unixHost, 0100644u << 16};

    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool open(const std::filesystem::path& file);
    bool addFolder(const std::string& name, Attributes attributes = unixFolder);
    bool addFile(const std::string& name, const std::filesystem::path& source, Method method,
                 Attributes attributes = unixFile);
    bool addBytes(const std::string& name, std::span<const std::uint8_t> content, Method method,
                  Attributes attributes = unixFile);
    // Writes the directory and closes the file.
    bool finish();

    // Every entry is stamped with this time (seconds since 1970), for repeatable archives.
    void setTimestamp(std::int64_t secondsSinceEpoch);
    const std::string& error() const { return error_; }

private:
    struct Written
    {
        std::string name;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t compressedSize;
        std::uint32_t size;
        std::uint32_t offset;
        Attributes attributes;
    };
    template <typename Read>
    bool addEntry(const std::string& name, Method method, Attributes attributes, Read&& read);
    bool fail(std::string message);
    bool put(const void* data, std::size_t size);

    std::FILE* file_ = nullptr;
    std::vector<Written> written_;
    std::uint16_t dosTime_ = 0;
    std::uint16_t dosDate_ = (1 << 5) | 1; // 1980-01-01
    std::string error_;
};

} // namespace velmora::setup
