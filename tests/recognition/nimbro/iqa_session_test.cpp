// The image-quality library's sessions through libNimbro.so: handles, parameters, results,
// values and display information, the session log file, and what an evaluation answers
// when its images cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "nimbro/IQAMain.h"
#include "support/TestFolders.h"

namespace {

// Drives the image-quality library through CIQAMain as a host program would: open a session,
// switch tests on by number, evaluate a front and a rear, then ask for results and values by
// number. A session keeps its parameters, results and log threshold between calls, and several
// cases build on what an earlier call left. Parameter 0 switches a test on and is passed as this
// single byte, limits and the resolution as 32-bit numbers. An image is a file name with kind 1,
// or encoded bytes and their length with kind 2.
const uint8_t kOn = 1;

// A small grey JPEG or BMP: a document on a 200 dpi scanner, 3 x 1 inches.
std::vector<uint8_t> Encoded(const char* extension, int width = 600, int height = 200, uint8_t paper = 220) {
    cv::Mat image(height, width, CV_8UC1, cv::Scalar(paper));
    cv::putText(image, "PAY TO THE ORDER OF", {40, 120}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(20), 2);
    std::vector<uint8_t> bytes;
    cv::imencode(extension, image, bytes);
    return bytes;
}

// The pointer leads into the vector and holds only as long as the vector lives unchanged.
const char* Bytes(const std::vector<uint8_t>& bytes) { return reinterpret_cast<const char*>(bytes.data()); }
uint32_t Size(const std::vector<uint8_t>& bytes) { return static_cast<uint32_t>(bytes.size()); }

TEST(IqaSessions, HandlesCountFromTenThousandAndAFreedPlaceIsReused) {
    CIQAMain iqa;
    uint32_t first = 0, second = 0, again = 0;
    ASSERT_EQ(iqa.OpenSession(&first), IQA_SUCCESS);
    ASSERT_EQ(iqa.OpenSession(&second), IQA_SUCCESS);
    // A handle is 10000 plus the session's place. Closing the first leaves a gap below 10001,
    // which the next open fills instead of taking 10002. A handle must therefore not be kept after
    // closing, as it may come to name a newer session.
    EXPECT_EQ(first, 10000u);
    EXPECT_EQ(second, 10001u);
    EXPECT_EQ(iqa.CloseSession(first), IQA_SUCCESS);
    EXPECT_EQ(iqa.CloseSession(first), IQA_FAILURE);
    ASSERT_EQ(iqa.OpenSession(&again), IQA_SUCCESS);
    EXPECT_EQ(again, 10000u);
    EXPECT_EQ(iqa.OpenSession(nullptr), IQA_FAILURE);
}

TEST(IqaSessions, EveryOperationRefusesAHandleThatIsNotOpen) {
    CIQAMain iqa;
    uint32_t open = 0, closed = 0;
    iqa.OpenSession(&open);
    iqa.OpenSession(&closed);
    iqa.CloseSession(closed);
    int32_t out = 77;
    SIQA_Display display;
    const std::vector<uint8_t> jpeg = Encoded(".jpg");
    // The closed handle is 10001. The others lie just below the range, just past the places used
    // so far, and at both ends of 32 bits; taking 10000 from 9999 or 0 wraps round in unsigned
    // arithmetic.
    for (const uint32_t handle : {closed, 9999u, 10002u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(iqa.SetIQAProcessingParameter(handle, IQA_UNDERSIZE, 0, &kOn), IQA_FAILURE);
        EXPECT_EQ(iqa.EvaluateIQAMetrics(handle, Bytes(jpeg), nullptr, 2, 0, Size(jpeg), 0), IQA_FAILURE);
        EXPECT_EQ(iqa.GetIQAResults(handle, IQA_UNDERSIZE, &out), IQA_FAILURE);
        EXPECT_EQ(iqa.GetIQAValue(handle, 0, &out), IQA_FAILURE);
        EXPECT_EQ(iqa.GetDisplayInformation(handle, display), IQA_FAILURE);
        EXPECT_EQ(iqa.StartLogging(handle, "front"), IQA_FAILURE);
        EXPECT_EQ(iqa.SetLogLevel(handle, 0), IQA_FAILURE);
        EXPECT_EQ(iqa.StopLogging(handle), IQA_FAILURE);
        EXPECT_EQ(iqa.CloseSession(handle), IQA_FAILURE);
    }
    // A refused call does not write through its output pointer, so the 77 set above survives the
    // whole loop.
    EXPECT_EQ(out, 77);
    // These calls use the open handle, so the refusal can come from the null pointer alone.
    EXPECT_EQ(iqa.SetIQAProcessingParameter(open, IQA_UNDERSIZE, 0, nullptr), IQA_FAILURE);
    EXPECT_EQ(iqa.GetIQAResults(open, IQA_UNDERSIZE, nullptr), IQA_FAILURE);
    EXPECT_EQ(iqa.GetIQAValue(open, 0, nullptr), IQA_FAILURE);
    EXPECT_EQ(iqa.StartLogging(open, nullptr), IQA_FAILURE);
}

TEST(IqaSessions, ParametersExistPerTestAndNumber) {
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    const uint32_t value = 5;
    // Several rows pair the highest number a test accepts with the first it refuses, such as 2/8
    // and 2/9. Tests 12, 14 and 19 refuse even number 0, and 100 starts at 1. A test that gains a
    // parameter needs its refused row moved up.
    const struct {
        uint32_t test, parameter;
        IQA_Status status;
    } cases[] = {
        {1, 0, IQA_SUCCESS},   {1, 2, IQA_SUCCESS},   {1, 3, IQA_FAILURE},   {2, 8, IQA_SUCCESS},
        {2, 9, IQA_FAILURE},   {3, 8, IQA_SUCCESS},   {4, 4, IQA_SUCCESS},   {4, 5, IQA_FAILURE},
        {5, 2, IQA_SUCCESS},   {5, 3, IQA_FAILURE},   {7, 3, IQA_SUCCESS},   {8, 3, IQA_SUCCESS},
        {9, 3, IQA_FAILURE},   {10, 7, IQA_SUCCESS},  {10, 8, IQA_FAILURE},  {11, 4, IQA_SUCCESS},
        {12, 0, IQA_FAILURE},  {13, 4, IQA_SUCCESS},  {14, 0, IQA_FAILURE},  {15, 1, IQA_SUCCESS},
        {15, 2, IQA_FAILURE},  {16, 2, IQA_SUCCESS},  {16, 3, IQA_FAILURE},  {17, 1, IQA_SUCCESS},
        {18, 2, IQA_FAILURE},  {19, 0, IQA_FAILURE},  {100, 0, IQA_FAILURE}, {100, 1, IQA_SUCCESS},
        {100, 4, IQA_SUCCESS}, {100, 5, IQA_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iqa.SetIQAProcessingParameter(h, c.test, c.parameter, &value), c.status)
            << c.test << "/" << c.parameter;

    // Being refused leaves the 55 in place. A known test that has not run yet is no failure: the
    // query succeeds and answers that it was not evaluated. Values are numbered up to 37.
    int32_t result = 55;
    EXPECT_EQ(iqa.GetIQAResults(h, 12, &result), IQA_FAILURE);
    EXPECT_EQ(iqa.GetIQAResults(h, 19, &result), IQA_FAILURE);
    EXPECT_EQ(result, 55);
    EXPECT_EQ(iqa.GetIQAResults(h, IQA_OUT_OF_FOCUS, &result), IQA_SUCCESS);
    EXPECT_EQ(result, IQA_NOT_EVALUATED);
    EXPECT_EQ(iqa.GetIQAValue(h, 37, &result), IQA_SUCCESS);
    EXPECT_EQ(iqa.GetIQAValue(h, 38, &result), IQA_FAILURE);
}

// One evaluation of a grey image with only the compressed-size tests on.
TEST(IqaSessions, TheCompressedSizeLimitsAreSetAsWholeNumbersOfBytes) {
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    const std::vector<uint8_t> jpeg = Encoded(".jpg");
    // The two limits differ by one byte. A size equal to the minimum is enough, so Size(jpeg)
    // passes and Size(jpeg) + 1 is reported. Parameter 2 is the minimum that applies to a grey
    // front.
    for (const auto& [minimum, present] : {std::pair{Size(jpeg) + 1, IQA_PRESENT}, {Size(jpeg), IQA_NOT_PRESENT}}) {
        iqa.SetIQAProcessingParameter(h, IQA_BELOW_MIN_SIZE, 0, &kOn);
        iqa.SetIQAProcessingParameter(h, IQA_BELOW_MIN_SIZE, 2, &minimum);
        ASSERT_EQ(iqa.EvaluateIQAMetrics(h, Bytes(jpeg), nullptr, 2, 0, Size(jpeg), 0), IQA_SUCCESS);
        int32_t result = 0, size = 0;
        iqa.GetIQAResults(h, IQA_BELOW_MIN_SIZE, &result);
        iqa.GetIQAValue(h, 35, &size);
        EXPECT_EQ(result, present) << minimum;
        // Bytes passed in memory count in full, with no header taken off, unlike an image read
        // from a file.
        EXPECT_EQ(static_cast<uint32_t>(size), Size(jpeg));
    }
}

TEST(IqaEvaluation, AnImageThatCannotBeReadIsAnErrorNeverAPass) {
    const std::vector<uint8_t> jpeg = Encoded(".jpg");
    std::vector<uint8_t> truncated = Encoded(".bmp");
    // Half a BMP still has its header but not all its rows, so a look at the header alone would
    // accept it.
    truncated.resize(truncated.size() / 2);
    const std::vector<uint8_t> garbage(4000, 0x5A);
    const uint32_t dpi150 = 150;
    struct Case {
        const char* what;
        const std::vector<uint8_t>* front;
        uint32_t frontKind;
        const std::vector<uint8_t>* rear;
        uint32_t rearKind;
        bool frontAt150;
        IQA_Status status;
        int32_t undersize;  // front test
        int32_t mismatch;   // needs both
    };
    // The order of the rows matters because one session runs them all: "nothing" expects the
    // results that "both" left. In the other failing rows a refused front leaves both tests not
    // evaluated, while a refused rear leaves the undersize test of the front decided and takes
    // away just the comparison.
    const Case cases[] = {
        {"front alone", &jpeg, 2, nullptr, 0, false, IQA_SUCCESS, IQA_NOT_PRESENT, IQA_NOT_EVALUATED},
        {"both", &jpeg, 2, &jpeg, 2, false, IQA_SUCCESS, IQA_NOT_PRESENT, IQA_NOT_PRESENT},
        // Nothing to load: 1, and the results of the evaluation before stay.
        {"nothing", nullptr, 2, nullptr, 2, false, IQA_FAILURE, IQA_NOT_PRESENT, IQA_NOT_PRESENT},
        {"garbage front", &garbage, 2, &jpeg, 2, false, IQA_FAILURE, IQA_NOT_EVALUATED, IQA_NOT_EVALUATED},
        {"truncated rear", &jpeg, 2, &truncated, 2, false, IQA_FAILURE, IQA_NOT_PRESENT, IQA_NOT_EVALUATED},
        {"kind 3 front", &jpeg, 3, &jpeg, 2, false, IQA_FAILURE, IQA_NOT_EVALUATED, IQA_NOT_EVALUATED},
        {"kind 7 rear", &jpeg, 2, &jpeg, 7, false, IQA_FAILURE, IQA_NOT_PRESENT, IQA_NOT_EVALUATED},
        {"front at 150 dpi", &jpeg, 2, &jpeg, 2, true, IQA_FAILURE, IQA_NOT_EVALUATED, IQA_NOT_EVALUATED},
    };
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    // No limits are set, so the undersize test works with the session's defaults, which an image
    // of 30 x 10 tenths passes.
    for (const uint32_t test : {IQA_UNDERSIZE, IQA_DIMENSION_MISMATCH}) iqa.SetIQAProcessingParameter(h, test, 0, &kOn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t dpi = c.frontAt150 ? dpi150 : 200;
        // The session keeps its resolution, so it is set again for each row; a row placed after
        // the 150 dpi one would otherwise be refused as well.
        iqa.SetIQAProcessingParameter(h, IQA_CONFIGURATION, 1, &dpi);
        EXPECT_EQ(
            iqa.EvaluateIQAMetrics(h, c.front ? Bytes(*c.front) : nullptr, c.rear ? Bytes(*c.rear) : nullptr,
                                   c.frontKind, c.rearKind, c.front ? Size(*c.front) : 0, c.rear ? Size(*c.rear) : 0),
            c.status);
        int32_t undersize = -1, mismatch = -1;
        iqa.GetIQAResults(h, IQA_UNDERSIZE, &undersize);
        iqa.GetIQAResults(h, IQA_DIMENSION_MISMATCH, &mismatch);
        EXPECT_EQ(undersize, c.undersize);
        EXPECT_EQ(mismatch, c.mismatch);
    }
}

TEST(IqaEvaluation, AnImageFileIsReadByItsNameAndItsSizeFromItsHeader) {
    sorvel::test::TestFolders folders;
    const std::string path = folders.Root() + "/front.jpg";
    const std::vector<uint8_t> jpeg = Encoded(".jpg");
    ASSERT_TRUE(sorvel::test::WriteFile(path, std::string(jpeg.begin(), jpeg.end())));
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    iqa.SetIQAProcessingParameter(h, IQA_OVERSIZE, 0, &kOn);
    iqa.SetIQAProcessingParameter(h, IQA_ABOVE_MAX_SIZE, 0, &kOn);
    // Kind 1 makes the first argument a path. The lengths stay 0, as they belong to images passed
    // in memory.
    ASSERT_EQ(iqa.EvaluateIQAMetrics(h, path.c_str(), nullptr, 1, 0, 0, 0), IQA_SUCCESS);
    int32_t width = 0, size = 0;
    iqa.GetIQAValue(h, 0, &width);
    iqa.GetIQAValue(h, 35, &size);
    // 600 pixels / 200 x 10 = 30 tenths: 200 dpi applies although this session sets no resolution.
    EXPECT_EQ(width, 30);
    // Read from a file, the image's size is counted less 10 bytes of JPEG header.
    EXPECT_EQ(static_cast<uint32_t>(size), Size(jpeg) - 10);
    const std::string missing = folders.Root() + "/missing.jpg";
    EXPECT_EQ(iqa.EvaluateIQAMetrics(h, missing.c_str(), nullptr, 1, 0, 0, 0), IQA_FAILURE);
}

// Gives each log case a folder of its own under a temporary root and names it to the library
// through SORVEL_IQA_LOG_DIR. The environment belongs to the whole process, so the variable is
// removed after each case; otherwise later tests would inherit a folder that was not meant for
// them.
class IqaLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(logs_);
        // The last argument replaces a value already set, so a log folder configured on the
        // machine does not receive the lines of these tests.
        setenv("SORVEL_IQA_LOG_DIR", logs_.c_str(), 1);
    }
    void TearDown() override { unsetenv("SORVEL_IQA_LOG_DIR"); }
    std::string Log(uint32_t handle, const char* name) const {
        // The handle is part of the file name, so two sessions logging under one name write to
        // different files: the first session's "front" is Log_10000_front.log.
        return sorvel::test::ReadFile(logs_ + "/Log_" + std::to_string(handle) + "_" + name + ".log");
    }
    size_t Files() const { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(logs_), {})); }
    // Must stay declared before logs_, whose initialiser asks it for the root: members are built
    // in the order of their declaration.
    sorvel::test::TestFolders folders_;
    const std::string logs_ = folders_.Root() + "/logs";
};

TEST_F(IqaLogFile, LinesReachTheFileFromTheThresholdUp) {
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    ASSERT_EQ(iqa.StartLogging(h, "front"), IQA_SUCCESS);
    const uint32_t value = 1;
    iqa.SetIQAProcessingParameter(h, IQA_UNDERSIZE, 1, &value);  // Debug: left out
    iqa.SetIQAProcessingParameter(h, 12, 0, &value);             // Warning
    iqa.StopLogging(h);
    const std::string log = Log(h, "front");
    // A line is date, time, source, level and text, divided by colons; date and time use dots
    // inside. The three groups catch source, level and text, and the text may contain colons
    // itself.
    const std::regex line(
        R"(^\d{1,2}\.\d{1,2}\.\d{4}:\d{1,2}\.\d{1,2}\.\d{1,2}:([A-Za-z:]+):(Debug|Info|Warning|Error):(.*)$)");
    std::vector<std::string> lines;
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find('\n', start);
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    // One line is the refused parameter, the other is written by StopLogging itself. The accepted
    // parameter is logged as Debug, under the threshold a session starts with.
    ASSERT_EQ(lines.size(), 2u) << log;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, line)) << lines[0];
    EXPECT_EQ(match[1], "IQAMain");
    EXPECT_EQ(match[2], "Warning");
    EXPECT_EQ(match[3], "Invalid IQA Defect name or Parameter Name");
    ASSERT_TRUE(std::regex_match(lines[1], match, line)) << lines[1];
    EXPECT_EQ(match[1], "Logger");
    EXPECT_EQ(match[2], "Info");
    EXPECT_EQ(match[3], "Logging disabled by the user");
    // A new start appends; the threshold set before it holds.
    iqa.SetLogLevel(h, 3);
    iqa.StartLogging(h, "front");
    iqa.SetIQAProcessingParameter(h, 12, 0, &value);
    iqa.EvaluateIQAMetrics(h, nullptr, nullptr, 2, 2, 0, 0);  // Error: "Front & Rear Not loaded!!!"
    iqa.CloseSession(h);
    const std::string after = Log(h, "front");
    // The same handle and name lead to the same file, and its earlier content has to stand
    // unchanged in front of the new lines.
    EXPECT_EQ(after.substr(0, log.size()), log);
    EXPECT_NE(after.find(":IQAMain:Error:Front & Rear Not loaded!!!\n"), std::string::npos) << after;
    // The search starts behind the earlier content, which has a Warning of its own from the first
    // run.
    EXPECT_EQ(after.find("Warning", log.size()), std::string::npos) << after;
}

TEST_F(IqaLogFile, ANameMustNameAFileInTheLogFolder) {
    CIQAMain iqa;
    uint32_t h = 0;
    iqa.OpenSession(&h);
    // The name becomes part of a path, so an empty one, separators of either kind, the parent
    // folder and a control character are refused before a file is made.
    for (const char* name : {"", "../x", "a/b", "a\\b", "..", "bell\a"})
        EXPECT_EQ(iqa.StartLogging(h, name), IQA_FAILURE) << name;
    // Length is limited too: 65 harmless characters are refused.
    EXPECT_EQ(iqa.StartLogging(h, std::string(65, 'n').c_str()), IQA_FAILURE);
    EXPECT_EQ(Files(), 0u);
    // Without a log folder logging stays off, and nothing is written anywhere.
    unsetenv("SORVEL_IQA_LOG_DIR");
    const auto before = std::filesystem::current_path();
    // Logging without a folder is not an error for the host: the call succeeds and later lines are
    // dropped.
    EXPECT_EQ(iqa.StartLogging(h, "front"), IQA_SUCCESS);
    // With logging on, this refused parameter would write a Warning. The check below looks in the
    // working directory, where a file name without a folder would end up.
    iqa.SetIQAProcessingParameter(h, 12, 0, &kOn);
    EXPECT_FALSE(std::filesystem::exists(before / ("Log_" + std::to_string(h) + "_front.log")));
    // Stopping a log never started writes nothing.
    setenv("SORVEL_IQA_LOG_DIR", logs_.c_str(), 1);
    EXPECT_EQ(iqa.StopLogging(h), IQA_SUCCESS);
    EXPECT_EQ(Files(), 0u);
}

}  // namespace
