// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "payload/ZipWriter.h"

#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Archives for the tests, written by the payload's own writer into memory.
inline std::vector<std::uint8_t>
makeZip(const std::function<void(velmora::setup::ZipWriter&)>& fill)
{
    // The folder and the archive in it are deleted when this object goes out of scope, after the
    // return value has been built from the file.
    QTemporaryDir dir;
    const std::string path = dir.filePath("fixture.zip").toStdString();
    velmora::setup::ZipWriter zip;
    zip.open(path);
    fill(zip);
    zip.finish();
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A view without a copy: the text must outlive the span.
inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Stores the low byte first, as ZIP does: 0x1234 becomes 34 12. The caller must keep at + 1 inside
// the buffer.
inline void patch16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void patch32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // The low half goes first, so 0x12345678 is stored as 78 56 34 12.
    patch16(bytes, at, static_cast<std::uint16_t>(value));
    patch16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Offset of the central directory of an archive without a comment.
inline std::size_t directoryOffset(const std::vector<std::uint8_t>& bytes)
{
    // The end record is 22 bytes when no comment follows, and holds the directory offset at byte
    // 16.
    const std::size_t end = bytes.size() - 22;
    return bytes[end + 16] | (bytes[end + 17] << 8) | (bytes[end + 18] << 16) |
           (static_cast<std::size_t>(bytes[end + 19]) << 24);
}
