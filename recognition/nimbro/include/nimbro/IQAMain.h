// The image-quality library's one exported class: sessions that each hold the parameters of
// sixteen defect tests, evaluate a document's front and rear image, and keep the results,
// measured values and display information of the last evaluation. Session handles are the
// table index + 10000. One thread at a time per object: the caller serialises its calls.
#pragma once

#include <cstdint>
#include <vector>

#include "nimbro/IQALogger.h"
#include "nimbro/IQATypes.h"
#include "platform/wintypes.h"

struct SIQA_SessionData {
    uint32_t handle = 0;
    uint32_t inUse = 0;
    SIQA_Params params;
    SIQA_Vals vals;
    // The images of an evaluation while it runs; their `dpi` is the side's configured
    // resolution (200 until set), their sizes stay after it.
    SIQA_ImageData front;
    SIQA_ImageData rear;
    SIQA_Display display;
    uint8_t configFlag3 = 0;
    uint8_t configFlag4 = 0;
    CIQALogger logger;
};

class SORVEL_EXPORT CIQAMain {
public:
    // Image kinds of EvaluateIQAMetrics.
    static constexpr uint32_t kImageFile = 1;
    static constexpr uint32_t kImageBuffer = 2;
    static constexpr uint32_t kImageNone = 3;  // passes the argument check, loads nothing

    CIQAMain() = default;
    CIQAMain(const CIQAMain& other) = default;
    CIQAMain& operator=(const CIQAMain& other) = default;
    ~CIQAMain() = default;

    IQA_Status OpenSession(uint32_t* handle);
    // The session's log is closed with it.
    IQA_Status CloseSession(uint32_t handle);
    // Sets parameter `parameter` of test `test` (or of the configuration, test 100) from the
    // byte (enable flags, the piggyback's custom-threshold flag, configuration flags 3 and 4)
    // or the unsigned 32-bit value at `value`.
    IQA_Status SetIQAProcessingParameter(uint32_t handle, uint32_t test, uint32_t parameter, const void* value);
    // Decodes the front and the rear image (a file name for kind 1, a buffer of the given
    // length for kind 2; a null rear with kind 0 for a front alone) and runs every enabled
    // test. 1 when an image given could not be loaded or a test could not run; the tests
    // that could run keep their results.
    IQA_Status EvaluateIQAMetrics(uint32_t handle, const char* front, const char* rear, uint32_t frontKind,
                                  uint32_t rearKind, uint32_t frontLength, uint32_t rearLength);
    // The result of `test` in the last evaluation (for tests 11 and 13 the front's).
    IQA_Status GetIQAResults(uint32_t handle, uint32_t test, int32_t* result);
    // Measured value `index` (0 to 37) of the last evaluation.
    IQA_Status GetIQAValue(uint32_t handle, uint32_t index, int32_t* value);
    IQA_Status GetDisplayInformation(uint32_t handle, SIQA_Display& display);

    // The session's log file "Log_<handle>_<name>.log" in the folder SORVEL_IQA_LOG_DIR
    // names; logging stays off without that folder or when the file cannot be opened. A
    // name that is empty, holds a path separator or "..", or is longer than 64 characters
    // gives 1.
    IQA_Status StartLogging(uint32_t handle, const char* name);
    IQA_Status SetLogLevel(uint32_t handle, uint8_t level);
    IQA_Status StopLogging(uint32_t handle);

private:
    IQA_Status GetVectIndexForSessionHandle(uint32_t handle, int32_t& index) const;
    static IQA_Status InitializeSessionData(SIQA_SessionData& session);

    IQA_Status SetIQAUndersizeParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAFoldOrTornCornersParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAFoldOrTornEdgesParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAFramingErrorParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQASkewParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAOverSizeParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAPiggyBackParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAImageTooLightParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAImageTooDarkParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAHorizontalStreaksParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQABelowMinCompSzParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAAboveMaxCompSzParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQASpotNoiseParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAFrontRearDimMismatchParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQACarbonStripParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAImageOutOfFocusParameter(int32_t index, uint32_t parameter, const void* value);
    IQA_Status SetIQAConfigInfo(int32_t index, uint32_t parameter, const void* value);

    std::vector<SIQA_SessionData> sessions_;
};
