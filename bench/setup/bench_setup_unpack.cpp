// Unpacking a payload the size of the real one with the setup program's core, beside
// Debian's unzip on the same archive, and the core's peak memory while it does so.
//   VELMORA_BENCH_PAYLOAD_MB  payload size in MiB (default 100)
//   bench_setup_unpack --write-payload OUT.zip MIB   only writes such a payload
// The payload is made in a temporary folder at start: 37 stored "MP3" files take most of
// it, as in the real payload; the rest are deflated files that compress about in half.
#include "core/Unpacker.h"
#include "core/WindowsPath.h"
#include "native/PosixFiles.h"
#include "payload/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmora::setup::ZipWriter;

fs::path workFolder;
fs::path archivePath;
std::size_t archiveSize = 0;

std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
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

void makePayload(std::size_t megabytes)
{
    // Deflate halves 15% of the content, so this makes an archive of about the size asked.
    const std::size_t total = megabytes * 1024 * 1024 * 100 / 92;
    ZipWriter zip;
    zip.open(archivePath);
    zip.addFolder("music/");
    const std::size_t musicEach = total * 85 / 100 / 37;
    for (int i = 0; i < 37; ++i) {
        zip.addBytes("music/track" + std::to_string(i) + ".mp3",
                     randomBytes(musicEach, unsigned(i)), ZipWriter::Method::Stored);
    }
    zip.addFolder("app/");
    zip.addBytes("app/velmora-resources.rcc", halfCompressible(total * 10 / 100, 100),
                 ZipWriter::Method::Deflated);
    zip.addFolder("runtime/");
    zip.addFolder("runtime/bin/");
    for (int i = 0; i < 10; ++i) {
        zip.addBytes("runtime/bin/lib" + std::to_string(i) + ".dll",
                     halfCompressible(total * 5 / 100 / 10, 200 + unsigned(i)),
                     ZipWriter::Method::Deflated);
    }
    if (!zip.finish()) {
        std::fprintf(stderr, "cannot write the payload: %s\n", zip.error().c_str());
        std::exit(1);
    }
    archiveSize = fs::file_size(archivePath);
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
        files.createFolders(folder);
        ok = velmora::setup::unpack(*zip, folder, files).complete();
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

void BM_CoreUnpack(benchmark::State& state)
{
    const fs::path destination = workFolder / "core";
    for (auto _ : state) {
        if (!unpackWithCore(archivePath, destination)) {
            state.SkipWithError("the core could not unpack the payload");
            break;
        }
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(archiveSize));
}
BENCHMARK(BM_CoreUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebianUnzip(benchmark::State& state)
{
    const fs::path destination = workFolder / "unzip";
    for (auto _ : state) {
        if (run({"unzip", "-q", "-o", archivePath.string(), "-d", destination.string()}) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(archiveSize));
}
BENCHMARK(BM_DebianUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean time of each benchmark for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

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

    // Writes only the payload, for the measurement of the setup program under Wine.
    if (argc == 4 && std::string(argv[1]) == "--write-payload") {
        archivePath = argv[2];
        makePayload(std::strtoul(argv[3], nullptr, 10));
        return 0;
    }

    const char* size = std::getenv("VELMORA_BENCH_PAYLOAD_MB");
    const std::size_t megabytes = size ? std::strtoul(size, nullptr, 10) : 100;
    workFolder = fs::temp_directory_path() / ("velmora-bench-setup-" + std::to_string(getpid()));
    fs::create_directories(workFolder);
    archivePath = workFolder / "payload.zip";
    makePayload(megabytes);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double core = reporter.seconds["BM_CoreUnpack"];
    const double unzip = reporter.seconds["BM_DebianUnzip"];
    if (core > 0 && unzip > 0) {
        std::printf("payload %.1f MiB: core unpack takes %.2f times the time of unzip\n",
                    double(archiveSize) / 1048576, core / unzip);
    }

    const std::string peakFile = (workFolder / "peak.txt").string();
    const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' --peak '" +
                                archivePath.string() + "' '" + (workFolder / "peak").string() +
                                "' > '" + peakFile + "'";
    if (run({"sh", "-c", command}) == 0) {
        long before = 0, peak = 0, ok = 0;
        std::ifstream(peakFile) >> before >> peak >> ok;
        std::printf("peak memory while unpacking: %.1f MiB (%.1f MiB before; payload %.1f MiB, "
                    "limit payload + 16 MiB = %.1f MiB)\n",
                    double(peak) / 1024, double(before) / 1024, double(archiveSize) / 1048576,
                    double(archiveSize) / 1048576 + 16);
    }
    fs::remove_all(workFolder);
    return 0;
}
