// Accuracy and speed of the code-line reader libGlyptor.so on simulated cheques, through its
// session interface as the front end calls it:
//
//   glyptor_line_accuracy [lines per case (40)] [first seed (70001)] [recognition method (1)]
//                         [font: E-13B, CMC-7 or both (both)] [dpi: 200, 300 or both (both)]
//
// Each case is a font (E-13B, CMC-7), a resolution (200, 300 dpi), a way of feeding (upright,
// upside down), with upside-down search on, and a drawing of the glyphs: the glyph model the
// reader was trained on ("model"), the held-out drawing (codeline/HeldOutGlyphs.h, "held-out"),
// and the held-out drawing with scanner faults the training never draws
// (support/recognition/HeldOutScan.h, "degraded"). Line i of a case is the front of
// documents::MakeCheque(font, first seed + i), straight, as a grey BMP file in memory
// (documents::FrontImage, the lines every code-line reader's tool reads). The printed line
// without its spaces is compared with the symbols read, left to right: a line is right when
// every symbol is; a symbol whose confidence is below the reject level is a reject; the others
// that differ, and symbols missing or read in excess, are accepted but wrong; the character
// error rate counts both. Lines per second are of the thread's CPU time, on one core.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "glyptor/GlyptorMain.h"
#include "support/recognition/CodelineScore.h"
#include "support/recognition/HeldOutScan.h"
#include "ThreadClock.h"

namespace {

constexpr int kRejectBelow = 500;  // confidence on the reader's scale of 1000

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 40;
    const uint32_t firstSeed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 70001;
    const int32_t method = argc > 3 ? std::atoi(argv[3]) : 1;
    const std::string onlyFont = argc > 4 ? argv[4] : "both";
    const int onlyDpi = argc > 5 ? std::atoi(argv[5]) : 0;
    cv::setNumThreads(1);
    CGlyptorMain engine;
    unsigned session = 0;
    if (engine.OpenSession(&session) != Glyptor_SUCCESS) {
        std::fprintf(stderr, "glyptor_line_accuracy: the engine did not start (its data files?)\n");
        return 1;
    }
    const uint8_t on = 1;
    engine.SetOCRProcessingParameters(session, 1, &on);
    engine.SetOCRProcessingParameters(session, 6, &method);
    engine.SetOCRProcessingParameters(session, 7, &method);
    std::printf("Glyptor, recognition method %d, %d lines per case from seed %u, reject below %d\n", method, lines,
                firstSeed, kRejectBelow);
    std::printf("%-6s %4s %-12s %-9s %6s %8s %10s %8s %9s %9s %9s  substitutions\n", "font", "dpi", "fed", "glyphs",
                "lines", "exact", "characters", "CER", "rejects", "wrong", "lines/s");
    for (const codeline::Font font : {codeline::Font::E13B, codeline::Font::CMC7}) {
        const int32_t fontType = font == codeline::Font::E13B ? 1 : 2;
        if (onlyFont != "both" && onlyFont != (fontType == 1 ? "E-13B" : "CMC-7")) continue;
        engine.SetOCRProcessingParameters(session, 3, &fontType);
        for (const int32_t dpi : {200, 300}) {
            if (onlyDpi != 0 && dpi != onlyDpi) continue;
            engine.SetOCRProcessingParameters(session, 4, &dpi);
            for (const bool upsideDown : {false, true})
                for (const int drawing : {0, 1, 2}) {
                    sorvel::test::CodelineScore score;
                    double seconds = 0;
                    for (int i = 0; i < lines; ++i) {
                        documents::DocumentDescription cheque =
                            documents::MakeCheque(font, firstSeed + static_cast<uint32_t>(i));
                        cheque.tiltDegrees = 0;
                        cheque.upsideDown = upsideDown;
                        cheque.heldOutGlyphs = drawing > 0;
                        documents::GreyImage front = documents::FrontImage(cheque, static_cast<uint32_t>(dpi));
                        if (drawing == 2)
                            sorvel::test::DegradeHeldOut(front.pixels.data(), static_cast<int>(front.width),
                                                         static_cast<int>(front.height), static_cast<int>(front.width),
                                                         cheque.seed);
                        const std::vector<uint8_t> bmp = documents::GreyBmpFile(front);
                        char text[kMaxSymbols] = {};
                        unsigned count = 0, symbols = 0, size = 0;
                        const double start = ThreadSeconds();
                        engine.ProcessImage(session, reinterpret_cast<const char*>(bmp.data()), 2, text, &count,
                                            static_cast<unsigned>(bmp.size()));
                        std::string read;
                        engine.GetNumberOfSymbolsRecognized(session, &symbols);
                        for (unsigned k = 0; k < symbols; ++k) {
                            char symbol = '?';
                            int32_t confidence = 0;
                            engine.GetResultDetails(session, k, 6, &symbol, &size);
                            engine.GetResultDetails(session, k, 4, &confidence, &size);
                            read += confidence < kRejectBelow ? '?' : symbol;
                        }
                        seconds += ThreadSeconds() - start;
                        const long wrongBefore = score.Substitutions() + score.Rejects();
                        score.Add(cheque.codeline, read);
                        if (std::getenv("GLYPTOR_SHOW_LINES") && score.Substitutions() + score.Rejects() > wrongBefore)
                            std::printf("  %s  (seed %u)\n  %s\n", cheque.codeline.c_str(), cheque.seed, read.c_str());
                    }
                    const double share = 100.0 / static_cast<double>(std::max(score.Characters(), 1L));
                    const std::string rejected = score.RejectList();
                    std::printf("%-6s %4d %-12s %-9s %6ld %7.1f%% %10ld %7.2f%% %8.2f%% %8.2f%% %9.1f %s%s%s\n",
                                fontType == 1 ? "E-13B" : "CMC-7", dpi, upsideDown ? "upside down" : "upright",
                                drawing == 0   ? "model"
                                : drawing == 1 ? "held-out"
                                               : "degraded",
                                score.Lines(),
                                100.0 * static_cast<double>(score.ExactLines()) / static_cast<double>(score.Lines()),
                                score.Characters(),
                                static_cast<double>(score.Substitutions() + score.Rejects()) * share,
                                static_cast<double>(score.Rejects()) * share,
                                static_cast<double>(score.Substitutions()) * share,
                                static_cast<double>(score.Lines()) / seconds, score.SubstitutionList().c_str(),
                                rejected.empty() ? "" : "  rejected", rejected.c_str());
                }
        }
    }
    engine.CloseSession(session);
    return 0;
}
