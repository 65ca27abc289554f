// Cost of a log call: with nothing to write to, and writing to the shared file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/EventLogger.h"

namespace {

void BM_LogWithoutOutputs(benchmark::State& state) {
    EventLogger* logger = EventLogger::Create(nullptr, EventLogger::kOutputDebugger);
    for (auto _ : state) logger->Print(__FILE__, __LINE__, 0, LOG_TRACE, "value %d", 5);
    EventLogger::Destroy();
}
BENCHMARK(BM_LogWithoutOutputs);

void BM_LogToFile(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "sorvel-bench-log";
    std::filesystem::create_directories(folder / "Corvan");
    setenv("SORVEL_DATA_DIR", folder.c_str(), 1);
    std::ofstream(folder / "Corvan/LOGF.DATA") << "[LOG]\nmaxSize=10000000\nmaxFiles=2\n";
    EventLogger* logger = EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::ReadLogSettings());
    for (auto _ : state) logger->Print(__FILE__, __LINE__, 1234567, LOG_TRACE, "-Polling status 0x%08x", 0x1234);
    EventLogger::Destroy();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogToFile);

}  // namespace

BENCHMARK_MAIN();
