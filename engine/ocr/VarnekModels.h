// The neural reader's sessions of one engine, one per font, and the thread that configures
// their models: the magnetic fonts first (the engine's device start-up waits for them on the
// set-up signal), then the field fonts while devices already read.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "ocr/VarnekEntries.h"
#include "platform/clocked_sync.h"
#include "platform/clocked_thread.h"

class CVarnekModels {
public:
    static constexpr int kFonts = 11;  // font codes 1 to 11
    static constexpr int kE13b = 1;
    static constexpr int kCmc7 = 2;
    static constexpr int kOcrbAlpha = 3;
    static constexpr int kOcrbNumeric = 4;

    CVarnekModels();

    // Every slot closed; the count of magnetic models -1 (not loaded yet).
    void Reset();
    // Starts the loading thread over `entries` with the model folders under `modelRoot` (a
    // folder ending in '/'); the thread sets `setUp` once the magnetic fonts are settled.
    // False when the thread cannot start; the set-up is then settled with no model.
    bool Begin(const VarnekEntries& entries, const std::string& modelRoot, platform::Signal& setUp);
    // Settles the magnetic-font stage without a thread: `count` models, `setUp` set.
    void Settle(int count, platform::Signal& setUp);
    // Tells the thread to skip what it has not loaded yet, waits for it and closes every session.
    void End();

    // The session of font 1 to 11, -1 when it has none.
    int Session(int font) const;
    // The reading area `which` (0 first, 1 second) of a font, -1 when none was added.
    int Area(int font, int which) const;
    int MagneticFonts() const { return magneticFonts_.load(); }
    // Set once every model was tried and at least one loaded.
    bool Ready() const { return ready_.load(); }
    bool ThreadExists() const { return thread_.Started(); }

private:
    void Load();
    // Configures the model of `font`; on failure its session is closed and its slot emptied.
    bool Configure(int font);
    void AddArea(int font, int which, int height, int width, int left, int right, int top, int bottom);
    void CloseAll();

    VarnekEntries entries_;
    std::string modelRoot_;
    platform::Signal* setUp_ = nullptr;
    platform::ClockedThread thread_;
    std::array<std::atomic<int>, kFonts> sessions_;
    std::array<std::array<std::atomic<int>, 2>, kFonts> areas_;
    std::atomic<int> magneticFonts_{-1};
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
};
