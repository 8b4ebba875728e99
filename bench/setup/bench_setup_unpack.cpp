// Unpacking a payload shaped like the real one with the setup program's core, beside Debian's
// unzip on the same archive, and the core's peak memory while it does so.
//   VELMORA_BENCH_PAYLOAD_MB     payload size in MiB (default 132)
//   VELMORA_BENCH_PAYLOAD_FILES  number of files in it (default 2431)
//   bench_setup_unpack [--rounds=N]                   the measurement (default 9 rounds)
//   bench_setup_unpack --write-payload OUT MIB FILES  only writes such a payload
//   bench_setup_unpack --unpack ARCHIVE FOLDER        only unpacks it with the core, once
// The payload: 37 stored "MP3" files take three quarters of it, as in the real one; the rest
// are deflated files that compress about in half, from one large resource archive and the
// runtime's libraries down to a couple of thousand small files in some eighty folders. The
// whole setup program under Wine is measured by bench_setup_wine.py, which uses this payload.
#include "core/Unpacker.h"
#include "core/WindowsPath.h"
#include "native/PosixFiles.h"
#include "payload/ZipWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmora::setup::ZipWriter;

std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// Halves under deflate, like program libraries: random runs between repeated text.
std::vector<std::uint8_t> halfCompressible(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes = randomBytes(size, seed);
    const std::string text = "QWidget::paintEvent QAccessible::updateAccessibility velmora ";
    for (std::size_t i = 0; i < size; i += 512) {
        for (std::size_t k = 0; k < 256 && i + k < size; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(text[k % text.size()]);
        }
    }
    return bytes;
}

struct PlannedFile
{
    std::string name;
    std::size_t size;
    bool stored;
};

// The files of a payload of about megabytes MiB in count files, in archive order.
std::vector<PlannedFile> planPayload(std::size_t megabytes, std::size_t count)
{
    // Deflate halves the quarter that is not music, so this makes an archive of about the
    // size asked.
    const double total = double(megabytes) * 1024 * 1024 * 8 / 7;
    std::mt19937 random(2431);
    std::vector<PlannedFile> files;
    const bool full = count >= 120;
    const auto group = [&](std::size_t n, double share, bool stored, bool varied,
                           const auto& nameOf) {
        for (std::size_t i = 0; i < n; ++i) {
            // Small files vary from a fifth to nine fifths of the mean.
            const double scale = varied ? (1 + int(random() % 9)) / 5.0 : 1.0;
            const auto size = std::size_t(std::max(1.0, total * share / double(n) * scale));
            files.push_back({nameOf(i), size, stored});
        }
    };
    if (full) {
        group(37, 0.75, true, false,
              [](std::size_t i) { return "music/track" + std::to_string(i) + ".mp3"; });
        group(1, 0.08, false, false, [](std::size_t) { return std::string("app/velmora.rcc"); });
        group(30, 0.07, false, false,
              [](std::size_t i) { return "runtime/bin/Lib" + std::to_string(i) + ".dll"; });
        static const char* kinds[] = {"platforms",  "styles",       "tls",
                                      "multimedia", "imageformats", "iconengines"};
        group(48, 0.03, false, false, [](std::size_t i) {
            return "runtime/bin/plugins/" + std::string(kinds[i % 6]) + "/plugin" +
                   std::to_string(i) + ".dll";
        });
    }
    const std::size_t small = count - files.size();
    // Eight kinds of sound in ten groups each, a few of them one level deeper.
    group(small, full ? 0.07 : 1.0, false, true, [](std::size_t i) {
        const std::size_t folder = i % 80;
        std::string name = "app/sounds/kind" + std::to_string(folder / 10) + "/group" +
                           std::to_string(folder % 10) + "/";
        if (folder % 7 == 0)
            name += "variants/";
        return name + "sound" + std::to_string(i) + ".wav";
    });
    return files;
}

// Writes the payload with a folder entry before the first file of each folder, as the
// payload builder does.
void writePayload(const fs::path& archive, std::size_t megabytes, std::size_t count)
{
    ZipWriter zip;
    zip.open(archive);
    std::set<std::string> folders;
    unsigned seed = 0;
    for (const PlannedFile& file : planPayload(megabytes, count)) {
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            const std::string folder = file.name.substr(0, slash + 1);
            if (folders.insert(folder).second)
                zip.addFolder(folder);
        }
        if (file.stored)
            zip.addBytes(file.name, randomBytes(file.size, ++seed), ZipWriter::Method::Stored);
        else
            zip.addBytes(file.name, halfCompressible(file.size, ++seed),
                         ZipWriter::Method::Deflated);
    }
    if (!zip.finish()) {
        std::fprintf(stderr, "cannot write the payload: %s\n", zip.error().c_str());
        std::exit(1);
    }
}

// Maps the archive read-only, as Windows maps the program's resource, and unpacks it.
bool unpackWithCore(const fs::path& archive, const fs::path& destination)
{
    const int descriptor = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const std::size_t size = fs::file_size(archive);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED) {
        return false;
    }
    std::string error;
    const auto zip =
        velmora::setup::ZipArchive::open({static_cast<const std::uint8_t*>(mapped), size}, error);
    bool ok = false;
    if (zip) {
        velmora::setup::PosixFiles files;
        const std::string folder = velmora::setup::cleanPath(destination.string());
        ok = files.createFolders(folder).empty() &&
             velmora::setup::unpack(*zip, folder, files).complete();
    }
    ::munmap(mapped, size);
    return ok;
}

int run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::size_t fromEnvironment(const char* name, std::size_t fallback)
{
    const char* value = std::getenv(name);
    return value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Rounds of both, in alternating order, each into a fresh folder that is removed (untimed)
// before the next, with the page cache written back in between so that neither pays for
// the other's writes. Ratios are taken within each round.
int measure(const fs::path& work, const fs::path& archive, int rounds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> core, unzip, ratios;
    const auto timed = [](const auto& body) {
        const auto start = Clock::now();
        const bool ok = body();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return ok ? seconds : -1.0;
    };
    const fs::path destination = work / "out";
    for (int round = 0; round < rounds + 1; ++round) {
        double c = 0, u = 0;
        for (int turn = 0; turn < 2; ++turn) {
            fs::remove_all(destination);
            ::sync();
            if ((turn == 0) == (round % 2 == 0)) {
                c = timed([&] { return unpackWithCore(archive, destination); });
            } else {
                u = timed([&] {
                    return run({"unzip", "-q", "-o", archive.string(), "-d",
                                destination.string()}) == 0;
                });
            }
        }
        if (c < 0 || u < 0) {
            std::fprintf(stderr, "%s could not unpack the payload\n", c < 0 ? "the core" : "unzip");
            return 1;
        }
        if (round == 0)
            continue; // the first round warms the caches
        core.push_back(c);
        unzip.push_back(u);
        ratios.push_back(u / c);
    }
    fs::remove_all(destination);
    std::printf("payload %.1f MiB, %zu files, %d rounds: core %.0f ms, unzip %.0f ms (medians); "
                "the core unpacks at %.2f times unzip's speed (median of the rounds' ratios)\n",
                double(fs::file_size(archive)) / 1048576,
                fromEnvironment("VELMORA_BENCH_PAYLOAD_FILES", 2431), rounds, median(core) * 1e3,
                median(unzip) * 1e3, median(ratios));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The peak is measured in a fresh process of this program, so nothing of the
    // benchmark's own run counts.
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        const long before = statusField("VmRSS:");
        const bool ok = unpackWithCore(argv[2], argv[3]);
        std::printf("%ld %ld %d\n", before, statusField("VmHWM:"), ok ? 1 : 0);
        return ok ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[1]) == "--unpack") {
        return unpackWithCore(argv[2], argv[3]) ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[1]) == "--write-payload") {
        writePayload(argv[2], std::strtoul(argv[3], nullptr, 10),
                     std::max<std::size_t>(1, std::strtoul(argv[4], nullptr, 10)));
        return 0;
    }
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            std::fprintf(stderr, "usage: bench_setup_unpack [--rounds=N] | --write-payload OUT "
                                 "MIB FILES | --unpack ARCHIVE FOLDER\n");
            return 1;
        }
    }

    const fs::path work =
        fs::temp_directory_path() / ("velmora-bench-setup-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path archive = work / "payload.zip";
    const std::size_t megabytes = fromEnvironment("VELMORA_BENCH_PAYLOAD_MB", 132);
    writePayload(archive, megabytes, fromEnvironment("VELMORA_BENCH_PAYLOAD_FILES", 2431));
    const int status = measure(work, archive, rounds);

    const std::string peakFile = (work / "peak.txt").string();
    const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' --peak '" +
                                archive.string() + "' '" + (work / "peak").string() + "' > '" +
                                peakFile + "'";
    if (status == 0 && run({"sh", "-c", command}) == 0) {
        long before = 0, peak = 0, ok = 0;
        std::ifstream(peakFile) >> before >> peak >> ok;
        const double payload = double(fs::file_size(archive)) / 1048576;
        std::printf("peak memory while unpacking: %.1f MiB (%.1f MiB before; payload %.1f MiB, "
                    "limit payload + 16 MiB = %.1f MiB)\n",
                    double(peak) / 1024, double(before) / 1024, payload, payload + 16);
    }
    fs::remove_all(work);
    return status;
}
