// The simulated scanners' render cache: what it serves is the render it stands for, byte for
// byte; whatever changes the pixels or the samples is rendered afresh; it keeps no more than
// its capacity; renders made ahead on its threads reach the scans that need them.
#include "sim/RenderCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "documents/DocumentMaker.h"
#include "sim/DocumentDeck.h"

namespace {

using documents::DocumentDescription;
using documents::ScanSettings;
using sim::RenderCache;

// Each call allocates a new object, and the tests count on equal seeds giving equal descriptions.
// A second Cheque(31) that hits the cache therefore shows that lookup goes by content, not by
// pointer.
std::shared_ptr<const DocumentDescription> Cheque(uint32_t seed) {
    return std::make_shared<const DocumentDescription>(documents::MakeCheque(codeline::Font::E13B, seed));
}

// Front and rear get the same resolution and mode, and the magnetic settings keep their defaults.
// A case that needs the sides to differ changes the result afterwards.
ScanSettings Settings(uint32_t dpi, int mode) {
    ScanSettings settings;
    settings.front = settings.rear = {dpi, mode, documents::kTrackFloorMm};
    return settings;
}

// The render's bytes and geometry against the renderer's own, field by field.
void ExpectSameScan(const documents::ScannedDocument& served, const documents::ScannedDocument& rendered) {
    EXPECT_EQ(served.front.lines, rendered.front.lines);
    EXPECT_EQ(served.rear.lines, rendered.rear.lines);
    EXPECT_EQ(served.micr, rendered.micr);
    // The pairs hold copies of the geometries, so one loop body checks front and rear alike.
    for (const auto& [a, b] : {std::pair{served.front.geometry, rendered.front.geometry},
                               std::pair{served.rear.geometry, rendered.rear.geometry}}) {
        EXPECT_EQ(a.pixelsPerLine, b.pixelsPerLine);
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(a.validPixels, b.validPixels);
        EXPECT_EQ(a.format, b.format);
    }
}

// Waits until `done` holds (a worker's render), at most ten seconds.
bool Eventually(const std::function<bool()>& done) {
    // 1000 sleeps of 10 ms make the ten seconds. The condition is evaluated once more after the
    // loop, so a render finished during the last sleep still counts; `done` must therefore stay
    // true once it holds.
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(RenderCache, ServesTheRenderItStandsForByteForByte) {
    DocumentDescription tilted = documents::MakeCheque(codeline::Font::CMC7, 12);
    tilted.tiltDegrees = 2.5;
    tilted.upsideDown = true;
    struct Case {
        const char* name;
        std::shared_ptr<const DocumentDescription> document;
        ScanSettings settings;
    };
    ScanSettings mixed = Settings(300, 6);
    // The rear differs from the front in resolution, mode and line count, so a render that mixed
    // up the two sides' settings would fail the geometry comparison.
    mixed.rear = {100, 1, documents::kTrackFloorMm, 200};
    mixed.micr.gainFactor = 1.3;
    const Case cases[] = {
        {"grey cheque at 200 dpi", Cheque(3), Settings(200, 1)},
        {"tilted upside-down CMC-7 cheque in colour", std::make_shared<const DocumentDescription>(tilted),
         Settings(200, 8)},
        {"colour front at 300 dpi, grey rear at 100 dpi in 200 lines, other gain", Cheque(4), mixed},
        {"card", std::make_shared<const DocumentDescription>(documents::MakeCard(5)), Settings(200, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case keeps the counts below at exactly one render and one reuse,
        // whatever the earlier cases did.
        RenderCache cache;
        // This render comes straight from the renderer and bypasses the cache, so it is an
        // independent reference and does not enter the cache's counts.
        const documents::ScannedDocument rendered = documents::ScanDocument(*c.document, c.settings);
        const RenderCache::Render first = cache.Scan(c.document, c.settings);
        ExpectSameScan(*first, rendered);
        // An equal description of another object finds the same render.
        const RenderCache::Render again =
            cache.Scan(std::make_shared<const DocumentDescription>(*c.document), c.settings);
        // Equality here is between the handles, which is stricter than equal pixels: a second
        // render with identical bytes would not pass.
        EXPECT_EQ(again, first);
        EXPECT_EQ(cache.Statistics().rendered, 1u);
        EXPECT_EQ(cache.Statistics().reused, 1u);
    }
}

TEST(RenderCache, WhatChangesTheImageOrTheSamplesIsRenderedAfresh) {
    const ScanSettings settings = Settings(100, 1);
    const auto base = Cheque(21);
    // A case alters either the document or the settings. The function left as nullptr is empty,
    // tests false in the loop and is skipped.
    struct Case {
        const char* name;
        std::function<void(DocumentDescription&)> document;
        std::function<void(ScanSettings&)> settings;
    };
    const Case cases[] = {
        {"faded ink", [](DocumentDescription& d) { d.defects.fade = 0.4; }, nullptr},
        {"a sensor streak",
         [](DocumentDescription& d) {
             d.defects.streaks.push_back({10, 2, true});
         },
         nullptr},
        {"a cut corner",
         [](DocumentDescription& d) {
             d.defects.cornerCuts.push_back({documents::Corner::TopLeft, 8, 8});
         },
         nullptr},
        {"more sensor noise", [](DocumentDescription& d) { d.defects.noiseLevels = 4; }, nullptr},
        {"another seed", [](DocumentDescription& d) { d.seed += 1; }, nullptr},
        {"a tilt", [](DocumentDescription& d) { d.tiltDegrees = 1; }, nullptr},
        {"another code line character",
         [](DocumentDescription& d) { d.codeline[3] = d.codeline[3] == '1' ? '2' : '1'; }, nullptr},
        {"smeared magnetic ink",
         [](DocumentDescription& d) {
             d.micrDamage.push_back({2, 0.1, 0.9, 0.8});
         },
         nullptr},
        {"another payee", [](DocumentDescription& d) { d.front.texts.at(0).text += "X"; }, nullptr},
        {"another rear resolution", nullptr, [](ScanSettings& s) { s.rear.dpi = 200; }},
        {"another colour mode", nullptr, [](ScanSettings& s) { s.front.colourMode = 2; }},
        {"another magnetic gain", nullptr, [](ScanSettings& s) { s.micr.gainFactor = 0.8; }},
    };
    RenderCache cache;
    const RenderCache::Render original = cache.Scan(base, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies start again from the base, so a case differs from the original by its own
        // change alone and changes do not pile up.
        DocumentDescription changed = *base;
        ScanSettings changedSettings = settings;
        if (c.document) c.document(changed);
        if (c.settings) c.settings(changedSettings);
        const auto document = std::make_shared<const DocumentDescription>(changed);
        const RenderCache::Render served = cache.Scan(document, changedSettings);
        EXPECT_NE(served, original);
        ExpectSameScan(*served, documents::ScanDocument(changed, changedSettings));
        // Guards the case itself: a change that left pixels and samples alike would prove nothing
        // about the need for a new render.
        EXPECT_TRUE(served->front.lines != original->front.lines || served->rear.lines != original->rear.lines ||
                    served->micr != original->micr)
            << "the change shows in the render";
    }
    // The original plus one render per case, 13 for the 12 cases listed. The cases must also
    // differ from one another: a duplicate would be served from the cache and upset both counts.
    EXPECT_EQ(cache.Statistics().rendered, 1 + std::size(cases));
    EXPECT_EQ(cache.Statistics().reused, 0u);
}

TEST(RenderCache, KeepsNoMoreThanItsCapacityAndDropsTheOldestFirst) {
    const ScanSettings settings = Settings(100, 1);
    const auto a = Cheque(1), b = Cheque(2), c = Cheque(3);
    // Each document is measured in a cache of its own, because renders may differ in size and an
    // eviction would falsify the sum.
    size_t all = 0;
    for (const auto& document : {a, b, c}) {
        RenderCache measure;
        measure.Scan(document, settings);
        all += measure.Statistics().keptBytes;
    }
    // One byte short of the total: all three cannot fit, yet any two do, whichever is the largest.
    RenderCache cache(all - 1);  // room for two of the three
    cache.Scan(a, settings);
    cache.Scan(b, settings);
    cache.Scan(a, settings);  // a is the latest used now
    cache.Scan(c, settings);  // b goes
    EXPECT_LT(cache.Statistics().keptBytes, all);
    EXPECT_EQ(cache.Statistics().kept, 2u);
    // Taken as a baseline, so the next two scans are judged by difference: a hit adds nothing, a
    // miss adds one. The order matters, since scanning b first would put its render back and could
    // push out a.
    const size_t rendered = cache.Statistics().rendered;
    cache.Scan(a, settings);
    EXPECT_EQ(cache.Statistics().rendered, rendered) << "a stayed";
    cache.Scan(b, settings);
    EXPECT_EQ(cache.Statistics().rendered, rendered + 1) << "b was dropped";

    // At no capacity the last render stays, and only that one.
    cache.SetCapacity(0);
    // Lowering the capacity evicts at once, without waiting for the next scan.
    EXPECT_EQ(cache.Statistics().kept, 0u);
    cache.Scan(c, settings);
    cache.Scan(a, settings);
    EXPECT_EQ(cache.Statistics().kept, 1u);
    EXPECT_EQ(cache.Scan(a, settings), cache.Scan(a, settings));
}

TEST(RenderCache, ARenderThatFailsIsNotKept) {
    RenderCache cache;
    const ScanSettings unknown = Settings(150, 1);  // the scanner has no 150 dpi
    // The second attempt shows that a failure leaves nothing behind that a later scan could be
    // served.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(cache.Scan(Cheque(2), unknown), std::invalid_argument);
    // Made ahead, the failure reaches the scan that waits for it, or the scan renders and fails.
    cache.SetRenderingAhead(true);
    cache.RenderAhead(Cheque(2), unknown);
    EXPECT_THROW(cache.Scan(Cheque(2), unknown), std::invalid_argument);
    EXPECT_EQ(cache.Statistics().kept, 0u);
    // Neither the direct attempts nor the one made ahead count as rendered; the counter covers
    // successful renders only.
    EXPECT_EQ(cache.Statistics().rendered, 0u);
}

TEST(RenderCache, RendersAheadOnlyWhenAskedAndServesThatRender) {
    const ScanSettings settings = Settings(100, 1);
    RenderCache cache;
    cache.RenderAhead(Cheque(30), settings);
    EXPECT_EQ(cache.Statistics().rendered, 0u) << "rendering ahead is off until set";

    cache.SetRenderingAhead(true);
    cache.RenderAhead(Cheque(31), settings);
    // Without this wait the scan could arrive before the worker has finished, and the counts below
    // would depend on timing.
    ASSERT_TRUE(Eventually([&] { return cache.Statistics().rendered == 1; }));
    const RenderCache::Render served = cache.Scan(Cheque(31), settings);
    ExpectSameScan(*served, documents::ScanDocument(*Cheque(31), settings));
    const RenderCache::Counts counts = cache.Statistics();
    EXPECT_EQ(counts.renderedAhead, 1u);
    EXPECT_EQ(counts.reused, 1u);
    // The worker's render counts as rendered and as renderedAhead, and the scan that picks it up
    // as reused. A total of one also shows that the request for Cheque(30), made while rendering
    // ahead was off, was not carried out later.
    EXPECT_EQ(counts.rendered, 1u);
}

TEST(RenderCache, ScannersOnSeveralThreadsShareEachRender) {
    const ScanSettings settings = Settings(100, 1);
    const std::vector<std::shared_ptr<const DocumentDescription>> deck{Cheque(40), Cheque(41), Cheque(42)};
    RenderCache cache;
    cache.SetRenderingAhead(true);
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed. The main thread reads them after the joins.
    std::vector<std::vector<RenderCache::Render>> seen(4);
    std::vector<std::thread> scanners;
    for (size_t t = 0; t < seen.size(); ++t)
        scanners.emplace_back([&, t] {
            for (size_t i = 0; i < deck.size(); ++i) {
                seen[t].push_back(cache.Scan(deck[i], settings));
                // Four threads make this request for the same next document while others may
                // already be scanning it, which is the overlap under test.
                if (i + 1 < deck.size()) cache.RenderAhead(deck[i + 1], settings);
            }
        });
    for (std::thread& scanner : scanners) scanner.join();
    // Twelve scans and eight requests ahead come down to three renders, so simultaneous demands
    // for one document must share a single render.
    EXPECT_EQ(cache.Statistics().rendered, deck.size());
    for (size_t i = 0; i < deck.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameScan(*seen[0][i], documents::ScanDocument(*deck[i], settings));
        // The same handle in all threads means that the byte comparison of the first thread's
        // render holds for the others too.
        for (const auto& renders : seen) EXPECT_EQ(renders[i], seen[0][i]);
    }
}

TEST(RenderCache, TheDeckHasItsNextDocumentRenderedAheadAtItsSettings) {
    RenderCache& cache = RenderCache::Instance();
    // The instance outlives this test, so the destructor switches rendering ahead off again even
    // when a failed ASSERT returns early.
    struct Ahead {
        RenderCache& cache;
        explicit Ahead(RenderCache& c) : cache(c) { cache.SetRenderingAhead(true); }
        ~Ahead() { cache.SetRenderingAhead(false); }
    } ahead(cache);
    // The shared instance may carry counts from earlier tests, so only differences from this point
    // are checked.
    const size_t aheadBefore = cache.Statistics().renderedAhead;
    sim::DocumentDeck deck = sim::DocumentDeck::FromSeed(2, 9100);
    // Set before the first document is taken, so that the render made ahead uses these settings;
    // one made at others would not serve the second document.
    deck.SetScanSettings(Settings(100, 2));
    const sim::Document first = deck.TakeCurrent();
    ASSERT_TRUE(Eventually([&] { return cache.Statistics().renderedAhead == aheadBefore + 1; }));
    // Read after the worker has finished, so any increase comes from taking the second document.
    const size_t renders = cache.Statistics().rendered;
    const sim::Document second = deck.TakeCurrent();
    EXPECT_EQ(cache.Statistics().rendered, renders) << "the second document was rendered ahead";
    const documents::ScannedDocument rendered = documents::ScanDocument(*second.description, Settings(100, 2));
    EXPECT_EQ(second.front, rendered.front.lines);
    EXPECT_EQ(second.rear, rendered.rear.lines);
    EXPECT_EQ(second.micr, rendered.micr);
    // Two distinct documents are needed here: a deck that handed out the first one again would
    // also cause no new render.
    EXPECT_NE(first.front, second.front);
}

}  // namespace
