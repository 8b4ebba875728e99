// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-test-payload OUT.zip LAUNCHER.exe: the small payload the setup tests install.
// It is staged and written like the real one, then gets entries that try to leave the
// install folder; each of those names holds "escaped", so the tests can tell them apart.
#include "payload/PayloadBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora::setup::ZipWriter;

// Missing parent folders are made first, since opening an ofstream creates the file but not the
// folders above it. The stream is a temporary, so the file is flushed and closed before the
// function returns.
void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    // Binary mode keeps each "\n" as one byte on Windows too, so the staged size equals the
    // string's size.
    std::ofstream(path, std::ios::binary) << content;
}

// The same seed gives the same bytes on each run, because the standard fixes the sequence of
// mt19937. Such bytes hardly shrink when deflated, unlike the output of text().
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // The cast keeps the low 8 bits of each 32-bit draw.
        c = static_cast<char>(random());
    }
    return bytes;
}

std::string text(std::size_t lines)
{
    std::string content;
    for (std::size_t i = 0; i < lines; ++i) {
        content +=
            "sounds/cue/step" + std::to_string(i % 97) + ".wav level " + std::to_string(i) + "\n";
    }
    return content;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-test-payload OUT.zip LAUNCHER.exe\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path stage = out.parent_path() / "test-stage";
    // Leftovers of an earlier run would otherwise be staged again and end up in the archive.
    fs::remove_all(stage);
    writeFile(stage / "music/theme one.mp3", noise(60000, 1));
    writeFile(stage / "music/theme-two.mp3", noise(20000, 2));
    writeFile(stage / "app/velmora-resources.rcc", text(8000));
    writeFile(stage / "app/support.dat", "support library stand-in\n");
    writeFile(stage / "runtime/conf/empty.cfg", "");
    writeFile(stage / "runtime/lib/Jo's data/notes.txt", "a folder name with an apostrophe\n");
    // The name is spelled as UTF-8 bytes, so it doesn't depend on the encoding of the source file.
    writeFile(stage / "runtime/lib/\xd9\x85\xd9\x83\xd8\xaa\xd8\xa8\xd8\xa9.txt",
              "Arabic file name\n");
    writeFile(stage / "runtime/release", "IMPLEMENTOR=\"Velmora test payload\"\n");
    fs::create_directories(stage / "runtime/legal");
    // copy_file doesn't create folders, so bin must exist before the launcher is copied in.
    fs::create_directories(stage / "runtime/bin");
    fs::copy_file(argv[2], stage / "runtime/bin/velmora.exe", fs::copy_options::overwrite_existing);

    ZipWriter zip;
    std::string error;
    bool ok = zip.open(out) && velmora::setup::addStage(zip, stage, error);
    const std::vector<std::string> hostile = {
        "../escaped-parent.txt",
        "..\\escaped-backslash.txt",
        "app/../../Velmora2/escaped-sibling.txt",
        "music/../../../../../../escaped-deep.txt",
        "C:/escaped-drive.txt",
        "C:escaped-drive-relative.txt",
        "/escaped-rooted.txt",
        "\\escaped-rooted-backslash.txt",
        "app/escaped-stream.txt:hidden",
        "app/escaped/CON.txt",
    };
    for (const std::string& name : hostile) {
        const std::string content = "written by a hostile entry named " + name + "\n";
        // These names go straight to the writer, because a staging folder couldn't hold files
        // under them. After a first failure the remaining entries are skipped, and so is finish().
        ok = ok &&
             zip.addBytes(name,
                          {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                          ZipWriter::Method::Deflated);
    }
    ok = ok && zip.finish();
    if (!ok) {
        // A staging failure may leave its message in error; when that is empty, the writer's own
        // message is printed.
        std::fprintf(stderr, "velmora-test-payload: %s\n",
                     error.empty() ? zip.error().c_str() : error.c_str());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
