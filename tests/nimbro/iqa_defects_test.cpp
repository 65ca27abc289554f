// Simulated cheques, clean and with each defect of the size, framing, skew, tone, carbon-strip,
// mismatch and compressed-size tests at and past its limit, coded by the engine's writers and
// evaluated with every one of those tests on at the front end's default settings: each defect
// trips its own test, clean documents none, and the measured values come out as the
// documents' figures say.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "IqaDefaults.h"
#include "IqaDocuments.h"
#include "nimbro/IQAMain.h"

namespace {

using iqa_test::Encoding;

// The tests of this table, in their order.
constexpr uint32_t kTests[] = {IQA_UNDERSIZE,      IQA_FRAMING,        IQA_SKEW,      IQA_OVERSIZE,
                               IQA_TOO_LIGHT,      IQA_TOO_DARK,       IQA_BELOW_MIN_SIZE,
                               IQA_ABOVE_MAX_SIZE, IQA_DIMENSION_MISMATCH, IQA_CARBON_STRIP};

struct Row {
    const char* what;
    const char* defects;  // deck settings of a straight E-13B cheque with room on the track
    std::vector<uint32_t> present;
    std::vector<std::pair<uint32_t, int32_t>> values;  // GetIQAValue index and value
    Encoding encoding = Encoding::Jpeg;
    uint32_t dpi = 200;
    uint8_t jpegQuality = 75;
};

// Every result and value of the session, for the failure message.
std::string Describe(CIQAMain& iqa, uint32_t handle) {
    std::ostringstream text;
    text << "results";
    for (const uint32_t test : kTests) {
        int32_t result = -1;
        iqa.GetIQAResults(handle, test, &result);
        text << ' ' << test << ':' << result;
    }
    text << "; values";
    for (uint32_t index = 0; index <= 37; ++index) {
        int32_t value = 0;
        iqa.GetIQAValue(handle, index, &value);
        if (value) text << ' ' << index << '=' << value;
    }
    return text.str();
}

TEST(IqaDefects, EachDefectTripsItsTestAndCleanDocumentsNone) {
    // Values: 0 width, 1 height, 20 right margin, 22 skew, 24 brightness, 25 contrast, 31
    // width difference, 33 carbon strip, 35 front size, all in the units of the tests.
    const std::vector<Row> rows = {
        {"clean", "", {}, {{0, 60}, {1, 27}, {20, 0}, {22, 0}, {31, 0}, {33, 0}}},
        {"clean, G4", "", {}, {{0, 60}, {1, 27}}, Encoding::G4Tiff},
        // The default size limits suit 200 dpi: the 300-dpi image is coded more tightly.
        {"clean, 300 dpi", "", {}, {{0, 60}, {1, 27}}, Encoding::Jpeg, 300, 50},
        // 5.716 in rounds to the minimum width of 5.7 in; 5.51 in is below it.
        {"width at the minimum", "size=145.2,70", {}, {{0, 57}}},
        {"narrow", "size=140,70", {IQA_UNDERSIZE}, {{0, 55}}},
        {"height at the minimum", "size=152.4,56", {}, {{1, 22}}},
        {"low", "size=152.4,54", {IQA_UNDERSIZE}, {{1, 21}}},
        // 8.98 in rounds to the maximum of 9 in; 9.25 in (whole pixels) is above it. The long document's
        // blank paper also lowers its contrast below the too-light minimum.
        {"length at the maximum", "size=228,70", {IQA_TOO_LIGHT}, {{0, 90}}},
        {"long", "size=235,70", {IQA_OVERSIZE, IQA_TOO_LIGHT}, {{0, 92}}},
        // 26 columns of track kept beyond the right edge are 1.3 tenths; 47 are 2.4.
        {"framed at the limit", "frame=0,3.3,0,0", {}, {{20, 1}}},
        {"framed too widely", "frame=0,6,0,0", {IQA_FRAMING}, {{20, 2}}},
        {"skewed to the limit", "tilt=3", {}, {{22, -30}}},
        {"skewed", "tilt=4", {IQA_SKEW}, {{22, -40}}},
        {"skewed the other way", "tilt=-4", {IQA_SKEW}, {{22, 40}}},
        {"slightly faded", "fade=0.05", {}, {}},
        {"faded", "fade=0.7", {IQA_TOO_LIGHT}, {}},
        {"faded, G4", "fade=0.75", {IQA_TOO_LIGHT}, {}, Encoding::G4Tiff},
        // Dimmer light lowers brightness and contrast together: at 0.68 the image is neither
        // bright enough to be too light nor below the too-dark minimum.
        {"dim", "exposure=0.68", {}, {}},
        {"too dim", "exposure=0.5", {IQA_TOO_DARK}, {}},
        // The strip's rows less one make its run; the minimum run is 62 rows, the cap 80.
        {"carbon strip of 59 rows", "carbon=20,7.5", {}, {{33, 0}}},
        {"carbon strip of 66 rows", "carbon=20,8.4", {IQA_CARBON_STRIP}, {{33, 3}}},
        {"carbon strip of 79 rows", "carbon=20,10", {IQA_CARBON_STRIP}, {{33, 4}}},
        {"rear 5 mm short", "rearshort=5", {}, {{31, 2}}},
        {"rear 10 mm short", "rearshort=10", {IQA_DIMENSION_MISMATCH}, {{31, 4}}},
        {"noisy sensor", "noise=12", {IQA_ABOVE_MAX_SIZE}, {}},
        // Nothing the scanner draws codes below the minimum without being blank (too light as
        // well): the coder's lowest quality does.
        {"coded at quality 1", "", {IQA_BELOW_MIN_SIZE}, {}, Encoding::Jpeg, 200, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const documents::DocumentDescription document = iqa_test::DeckDocument(
            std::string("cheque font=e13b tilt=0 offset=12,2,12 ") + row.defects, 4);
        const iqa_test::EncodedDocument sides = iqa_test::ScanAndEncode(document, row.encoding, row.dpi, row.jpegQuality);
        CIQAMain iqa;
        const uint32_t handle = iqa_test::OpenDefaultSession(iqa, kTests, row.dpi);
        ASSERT_EQ(iqa.EvaluateIQAMetrics(handle, reinterpret_cast<const char*>(sides.frontBytes.data()),
                                         reinterpret_cast<const char*>(sides.rearBytes.data()), 2, 2,
                                         static_cast<uint32_t>(sides.frontBytes.size()),
                                         static_cast<uint32_t>(sides.rearBytes.size())),
                  IQA_SUCCESS);
        const std::string all = Describe(iqa, handle);
        for (const uint32_t test : kTests) {
            int32_t result = 0;
            iqa.GetIQAResults(handle, test, &result);
            const bool present = std::find(row.present.begin(), row.present.end(), test) != row.present.end();
            EXPECT_EQ(result, present ? IQA_PRESENT : IQA_NOT_PRESENT) << "test " << test << "; " << all;
        }
        for (const auto& [index, expected] : row.values) {
            int32_t value = 0;
            iqa.GetIQAValue(handle, index, &value);
            EXPECT_EQ(value, expected) << "value " << index << "; " << all;
        }
    }
}

}  // namespace
