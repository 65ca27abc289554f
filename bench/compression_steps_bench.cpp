// Per-step time of the compression thread's image steps for a 200-dpi cheque, front and rear,
// on one core: conversion of a three-byte native image, crop search, crop with deskew of a
// tilted cheque, cut, and the reduction to 100 dpi.
#include <benchmark/benchmark.h>

#include <vector>

#include "compression/DocumentCropper.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/Dib.h"
#include "imaging/DibOperations.h"

using namespace compression;

namespace {

std::vector<BYTE> NativeSide(documents::Side side, int mode, double tilt) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 21);
    cheque.tiltDegrees = tilt;
    return documents::NativeScanToDib(documents::ScanSide(cheque, side, {200, mode, documents::kTrackFloorMm}), side);
}

int SideFlag(const benchmark::State& state) { return state.range(0) ? 1 : 0; }
documents::Side SideOf(const benchmark::State& state) {
    return state.range(0) ? documents::Side::Front : documents::Side::Rear;
}

void Convert(benchmark::State& state) {
    const auto native = NativeSide(SideOf(state), 6, 0);
    for (auto _ : state) {
        BmpImage out;
        benchmark::DoNotOptimize(NativeToChannelDib(SideFlag(state), native.data(), out, 0, kChannelLuminance, 200));
    }
}

void Crop(benchmark::State& state) {
    const auto native = NativeSide(SideOf(state), 1, 0);
    SideCropRequest request;
    request.side = SideFlag(state);
    for (auto _ : state) {
        std::vector<BYTE> image = native;
        request.native = image.data();
        const SideCropResult result = CropAndDeskewSide(request, ExtendedParameters{}, {});
        imaging::WorkMemory cropped;
        CropDib8(image.data(), cropped, result.rect.left, result.rect.top, result.rect.right, result.rect.bottom);
    }
}

void CropAndDeskew(benchmark::State& state) {
    const auto native = NativeSide(SideOf(state), 1, 2.0);
    SideCropRequest request;
    request.side = SideFlag(state);
    ExtendedParameters parameters;
    parameters.enableAutoDeskew = 1;
    for (auto _ : state) {
        std::vector<BYTE> image = native;
        request.native = image.data();
        benchmark::DoNotOptimize(CropAndDeskewSide(request, parameters, {}));
    }
}

void Reduce(benchmark::State& state) {
    auto native = NativeSide(SideOf(state), 1, 0);
    SideCropRequest request;
    request.native = native.data();
    request.side = SideFlag(state);
    const SideCropResult result = CropAndDeskewSide(request, ExtendedParameters{}, {});
    imaging::WorkMemory image;
    CropDib8(native.data(), image, result.rect.left, result.rect.top, result.rect.right, result.rect.bottom);
    for (auto _ : state) {
        imaging::WorkMemory out;
        benchmark::DoNotOptimize(ReduceImgDpi(3, image.get(), out));
    }
}

}  // namespace

// Argument: 1 front, 0 rear.
BENCHMARK(Convert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Crop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CropAndDeskew)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduce)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
