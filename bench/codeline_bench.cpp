// Speed of the magnetic code-line recognisers: one cheque line per iteration, and the
// combination of a magnetic with an optical reading.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "codeline/MagneticSignal.h"
#include "recognition/Trelvin.h"

namespace {

const char kE13bLine[] = ":021000021: 1234567890< 0123  ;0000012550;";
const char kCmc7Line[] = "0012345 >000001234567< 3000000123:";

void BM_E13bLine(benchmark::State& state) {
    const auto family = static_cast<uint32_t>(state.range(0));
    uint32_t matrix = 0, head = 0, selected = 0;
    VstSetTrainingSet(family, 0, &matrix, nullptr, 0, 0, &head, &selected);
    const std::vector<double> signal =
        codeline::SynthesizeSignal(kE13bLine,
                                   codeline::RealisticOptions(codeline::Font::E13B, static_cast<int>(family), 7))
            .samples;
    std::vector<double> samples;
    char line[1000];
    for (auto _ : state) {
        samples = signal;  // the recogniser filters in place
        benchmark::DoNotOptimize(VstReadCodeline(samples.data(), static_cast<uint32_t>(samples.size()), line, 1000, '?',
                                                 0, nullptr, 0, 2, 0, 0, 0, 0, 1, 1, 1, 0, selected, head, matrix, 0,
                                                 nullptr, 0, selected == kVstQuirn ? 1 : 0));
    }
    VstReleaseTrainingSet(selected, head, matrix);
}
BENCHMARK(BM_E13bLine)->DenseRange(0, 3);

void BM_Cmc7Line(benchmark::State& state) {
    const std::vector<double> samples =
        codeline::SynthesizeSignal(kCmc7Line, codeline::RealisticOptions(codeline::Font::CMC7, 0, 7)).samples;
    char line[1000];
    for (auto _ : state)
        benchmark::DoNotOptimize(VstReadCmc7Codeline(samples.data(), static_cast<uint32_t>(samples.size()), line, 1000,
                                                     '?', 0, nullptr, 0, 2, 0, nullptr, 0));
}
BENCHMARK(BM_Cmc7Line);

void BM_CombineCodelines(benchmark::State& state) {
    char combined[kVstCombinedSize];
    for (auto _ : state) {
        char magnetic[81] = ":021000021:1234?67890<0123";
        char optical[81] = ":021000021:12345678900<0123";
        char reference[81] = ":021000021: 1234?67890< 0123";
        VstCombineCodelines(magnetic, optical, '?', combined, 10, reference);
        benchmark::DoNotOptimize(combined);
    }
}
BENCHMARK(BM_CombineCodelines);

}  // namespace

BENCHMARK_MAIN();
