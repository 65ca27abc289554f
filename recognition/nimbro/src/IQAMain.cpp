// The session table of the image-quality library, the tests' parameters and the reading of
// results, values and display information.
#include "nimbro/IQAMain.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/folders.h"

namespace {

// Keeps the table of sessions and moves numbers between the caller's pointers and the session
// records. A caller opens a session, sets parameters by test and parameter number, evaluates, then
// reads results, values or display information until the session is closed. Calls that take a
// handle first pass it through GetVectIndexForSessionHandle, and the private setters rely on that
// check and do not repeat it. Handles are the table position plus kFirstHandle, so a closed
// session's slot and number are used again by a later OpenSession.
constexpr uint32_t kFirstHandle = 10000;
constexpr uint32_t kDefaultDpi = 200;
// The highest number GetIQAValue accepts. It must match ValueOf, whose default branch answers for
// this number.
constexpr uint32_t kLastValue = 37;
constexpr size_t kMaxLogName = 64;
constexpr const char* kTag = "IQAMain";

// Reads exactly one byte, so an enable flag may be passed as a pointer to a byte-sized variable.
uint8_t Byte(const void* value) { return *static_cast<const uint8_t*>(value); }
// Copies four bytes, so the caller's pointer need not be aligned but must have four readable bytes
// behind it. No length is passed along, so a pointer to a smaller variable would be read past its
// end.
uint32_t Word(const void* value) {
    uint32_t word;
    std::memcpy(&word, value, sizeof word);
    return word;
}
// Keeps the bit pattern: 0xFFFFFFEC becomes -20.
int32_t Signed(const void* value) { return static_cast<int32_t>(Word(value)); }

// A log file's name part: plain characters only, so that it names a file in the log folder.
bool SafeLogName(const char* name) {
    const size_t length = std::strlen(name);
    // Two dots in a row are refused anywhere in the name, while a single dot is accepted: "scan.1"
    // passes and "a..b" does not. The name must not be null, because strlen has already read it.
    if (length == 0 || length > kMaxLogName || std::strstr(name, "..")) return false;
    for (size_t i = 0; i < length; ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would fail as control characters. With it, UTF-8 names pass.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

// Value `index` of GetIQAValue: a value that two tests measure is the OR of both, so that it
// is there whichever of them ran.
uint32_t ValueOf(const SIQA_Vals& v, uint32_t index) {
    // The OR gives the right number because both tests measure the same image: the two fields are
    // equal, or one of them is still 0. A width of 60 reads as 60 | 60 or as 60 | 0, both 60.
    switch (index) {
        case 0: return v.undersize.width | v.oversize.width;
        case 1: return v.undersize.height | v.oversize.height;
        case 2: return v.corners.topLeftWidth;
        case 3: return v.corners.topLeftHeight;
        case 4: return v.corners.bottomLeftWidth;
        case 5: return v.corners.bottomLeftHeight;
        case 6: return v.corners.topRightWidth;
        case 7: return v.corners.topRightHeight;
        case 8: return v.corners.bottomRightWidth;
        case 9: return v.corners.bottomRightHeight;
        case 10: return v.edges.topWidth;
        case 11: return v.edges.topHeight;
        case 12: return v.edges.rightWidth;
        case 13: return v.edges.rightHeight;
        case 14: return v.edges.bottomWidth;
        case 15: return v.edges.bottomHeight;
        case 16: return v.edges.leftWidth;
        case 17: return v.edges.leftHeight;
        case 18: return v.framing.left;
        case 19: return v.framing.top;
        case 20: return v.framing.right;
        case 21: return v.framing.bottom;
        // A negative angle passes through unsigned and back: -25 becomes 4294967271 here, and
        // GetIQAValue's cast makes it -25 again.
        case 22: return static_cast<uint32_t>(v.skew.angle);
        case 23: return v.tooLight.black | v.tooDark.black;
        case 24: return v.tooLight.brightness | v.tooDark.brightness;
        case 25: return v.tooLight.contrast;
        // Two numbers share one field: 26 and 28 both read the count, 27 and 29 both read the
        // height.
        case 26:
        case 28: return v.streaks.count;
        case 27:
        case 29: return v.streaks.height;
        case 30: return v.spotNoise.spots;
        case 31: return v.mismatch.widthDifference;
        case 32: return v.mismatch.heightDifference;
        case 33: return v.carbon.height;
        case 34: return v.focus.score;
        case 35: return static_cast<uint32_t>(v.belowMinSize.frontSize | v.aboveMaxSize.frontSize);
        case 36: return static_cast<uint32_t>(v.belowMinSize.rearSize | v.aboveMaxSize.rearSize);
        // Stands for number 37. GetIQAValue must refuse larger numbers beforehand, or they would
        // be answered with this total too.
        default: return v.piggyback.total;
    }
}

// The result of a test of the table; false for a number without a test.
bool ResultOf(const SIQA_Vals& v, uint32_t test, int32_t* result) {
    // On an unknown number `result` is left untouched. A test that did not run is still found here
    // and reads as its cleared value.
    switch (test) {
        case IQA_UNDERSIZE: *result = v.undersize.result; return true;
        case IQA_CORNERS: *result = v.corners.result; return true;
        case IQA_EDGES: *result = v.edges.result; return true;
        case IQA_FRAMING: *result = v.framing.result; return true;
        case IQA_SKEW: *result = v.skew.result; return true;
        case IQA_OVERSIZE: *result = v.oversize.result; return true;
        case IQA_PIGGYBACK: *result = v.piggyback.result; return true;
        case IQA_TOO_LIGHT: *result = v.tooLight.result; return true;
        case IQA_TOO_DARK: *result = v.tooDark.result; return true;
        case IQA_STREAKS: *result = v.streaks.result; return true;
        // For the two size tests the table gives the verdict on the front.
        case IQA_BELOW_MIN_SIZE: *result = v.belowMinSize.frontResult; return true;
        case IQA_ABOVE_MAX_SIZE: *result = v.aboveMaxSize.frontResult; return true;
        case IQA_SPOT_NOISE: *result = v.spotNoise.result; return true;
        case IQA_DIMENSION_MISMATCH: *result = v.mismatch.result; return true;
        case IQA_CARBON_STRIP: *result = v.carbon.result; return true;
        case IQA_OUT_OF_FOCUS: *result = v.focus.result; return true;
        default: return false;
    }
}

}  // namespace

// Turns a handle into a table position: 10002 is position 2, provided the table has at least three
// entries and that one is in use. On failure `index` is -1, which must not be used to address the
// table.
IQA_Status CIQAMain::GetVectIndexForSessionHandle(uint32_t handle, int32_t& index) const {
    index = -1;
    if (handle < kFirstHandle || handle - kFirstHandle >= sessions_.size()) return IQA_FAILURE;
    const SIQA_SessionData& session = sessions_[handle - kFirstHandle];
    // Closed sessions stay in the table, so a position inside it is not enough to make a handle
    // valid.
    if (session.inUse != 1) return IQA_FAILURE;
    index = static_cast<int32_t>(handle - kFirstHandle);
    return IQA_SUCCESS;
}

// Replaces the whole record, so parameters, results and the in-use mark all return to their
// initial state. The resolution is then set to 200 for both sides, a value the loader accepts
// without any configuration.
IQA_Status CIQAMain::InitializeSessionData(SIQA_SessionData& session) {
    session = SIQA_SessionData{};
    session.front.dpi = session.rear.dpi = kDefaultDpi;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::OpenSession(uint32_t* handle) {
    if (!handle) return IQA_FAILURE;
    // Looks for the first free slot before the table grows. After closing 10001 while 10000 is
    // open, the next session is 10001 again, so an old copy of that handle would address the new
    // session.
    size_t index = 0;
    while (index < sessions_.size() && sessions_[index].inUse == 1) ++index;
    try {
        // Growing the table can throw. It happens before anything is marked as in use, so a
        // failure leaves no half-open session and `handle` unwritten.
        if (index == sessions_.size()) sessions_.emplace_back();
    } catch (...) {
        return IQA_FAILURE;
    }
    SIQA_SessionData& session = sessions_[index];
    // Must come before the handle and the mark are set, since it overwrites the whole record.
    InitializeSessionData(session);
    session.handle = kFirstHandle + static_cast<uint32_t>(index);
    session.inUse = 1;
    *handle = session.handle;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::CloseSession(uint32_t handle) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS) return IQA_FAILURE;
    SIQA_SessionData& session = sessions_[static_cast<size_t>(index)];
    // The file is closed before the record that holds the logger is replaced.
    session.logger.Stop();
    InitializeSessionData(session);
    // The number is put back after the reset, but the slot counts as free because its in-use mark
    // is gone. A second close of the same handle therefore fails.
    session.handle = handle;
    return IQA_SUCCESS;
}

// Hands the value to the setter of the given test, which alone knows whether the pointer is read
// as one byte or four. A null value or a bad handle fails before anything is logged.
IQA_Status CIQAMain::SetIQAProcessingParameter(uint32_t handle, uint32_t test, uint32_t parameter, const void* value) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS || !value) return IQA_FAILURE;
    // Starts as failure so that a test number missing from the switch is reported like an unknown
    // parameter number.
    IQA_Status status = IQA_FAILURE;
    switch (test) {
        case IQA_UNDERSIZE: status = SetIQAUndersizeParameter(index, parameter, value); break;
        case IQA_CORNERS: status = SetIQAFoldOrTornCornersParameter(index, parameter, value); break;
        case IQA_EDGES: status = SetIQAFoldOrTornEdgesParameter(index, parameter, value); break;
        case IQA_FRAMING: status = SetIQAFramingErrorParameter(index, parameter, value); break;
        case IQA_SKEW: status = SetIQASkewParameter(index, parameter, value); break;
        case IQA_OVERSIZE: status = SetIQAOverSizeParameter(index, parameter, value); break;
        case IQA_PIGGYBACK: status = SetIQAPiggyBackParameter(index, parameter, value); break;
        case IQA_TOO_LIGHT: status = SetIQAImageTooLightParameter(index, parameter, value); break;
        case IQA_TOO_DARK: status = SetIQAImageTooDarkParameter(index, parameter, value); break;
        case IQA_STREAKS: status = SetIQAHorizontalStreaksParameter(index, parameter, value); break;
        case IQA_BELOW_MIN_SIZE: status = SetIQABelowMinCompSzParameter(index, parameter, value); break;
        case IQA_ABOVE_MAX_SIZE: status = SetIQAAboveMaxCompSzParameter(index, parameter, value); break;
        case IQA_SPOT_NOISE: status = SetIQASpotNoiseParameter(index, parameter, value); break;
        case IQA_DIMENSION_MISMATCH: status = SetIQAFrontRearDimMismatchParameter(index, parameter, value); break;
        case IQA_CARBON_STRIP: status = SetIQACarbonStripParameter(index, parameter, value); break;
        case IQA_OUT_OF_FOCUS: status = SetIQAImageOutOfFocusParameter(index, parameter, value); break;
        case IQA_CONFIGURATION: status = SetIQAConfigInfo(index, parameter, value); break;
        default: break;
    }
    const CIQALogger& logger = sessions_[static_cast<size_t>(index)].logger;
    if (status == IQA_SUCCESS) logger.Write(kTag, IQA_LOG_DEBUG, "IQA Parameter set Successfully");
    else logger.Write(kTag, IQA_LOG_WARNING, "Invalid IQA Defect name or Parameter Name");
    return status;
}

// Each setter stores parameter `parameter` of its test: 0 is the enable flag (a byte), the
// others the fields of its table.

IQA_Status CIQAMain::SetIQAUndersizeParameter(int32_t index, uint32_t parameter, const void* value) {
    // Both minima are in tenths of an inch, as EvaluateUndersize compares them: 25 stands for 2.5
    // inches. The height comes before the width.
    auto& p = sessions_[static_cast<size_t>(index)].params.undersize;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.minHeight = Word(value); break;
        case 2: p.minWidth = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAFoldOrTornCornersParameter(int32_t index, uint32_t parameter, const void* value) {
    auto& p = sessions_[static_cast<size_t>(index)].params.corners;
    // The position in this array is the parameter number, so the order is part of the interface.
    // The null at 0 holds the place of the enable flag, which is handled before the array is used.
    uint32_t* const fields[] = {
        nullptr,          &p.bottomLeftHeight, &p.bottomLeftWidth, &p.bottomRightHeight, &p.bottomRightWidth,
        &p.topLeftHeight, &p.topLeftWidth,     &p.topRightHeight,  &p.topRightWidth};
    if (parameter == 0) p.enable = Byte(value);
    else if (parameter < std::size(fields)) *fields[parameter] = Word(value);
    else return IQA_FAILURE;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAFoldOrTornEdgesParameter(int32_t index, uint32_t parameter, const void* value) {
    auto& p = sessions_[static_cast<size_t>(index)].params.edges;
    // The sides run bottom, left, right, top, with the height before the width, so parameter 3 is
    // the left height.
    uint32_t* const fields[] = {nullptr,        &p.bottomHeight, &p.bottomWidth, &p.leftHeight, &p.leftWidth,
                                &p.rightHeight, &p.rightWidth,   &p.topHeight,   &p.topWidth};
    if (parameter == 0) p.enable = Byte(value);
    else if (parameter < std::size(fields)) *fields[parameter] = Word(value);
    else return IQA_FAILURE;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAFramingErrorParameter(int32_t index, uint32_t parameter, const void* value) {
    // The numbers run bottom, left, right, top, whereas EvaluateFramingError takes bottom, left,
    // top, right. All are plain 32-bit numbers, so a mix-up would compile without complaint.
    auto& p = sessions_[static_cast<size_t>(index)].params.framing;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxBottom = Word(value); break;
        case 2: p.maxLeft = Word(value); break;
        case 3: p.maxRight = Word(value); break;
        case 4: p.maxTop = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQASkewParameter(int32_t index, uint32_t parameter, const void* value) {
    // Limits are in tenths of a degree and the negative one comes first. EvaluateSkew uses their
    // magnitudes, so -20 and 20 mean the same limit.
    auto& p = sessions_[static_cast<size_t>(index)].params.skew;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.negativeLimit = Signed(value); break;
        case 2: p.positiveLimit = Signed(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAOverSizeParameter(int32_t index, uint32_t parameter, const void* value) {
    // Mirrors the undersize numbering, with maxima in tenths of an inch; a size equal to its
    // maximum is still accepted.
    auto& p = sessions_[static_cast<size_t>(index)].params.oversize;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxHeight = Word(value); break;
        case 2: p.maxWidth = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAPiggyBackParameter(int32_t index, uint32_t parameter, const void* value) {
    // Parameter 2 is read as a single byte although its neighbours 1 and 3 are read as four.
    auto& p = sessions_[static_cast<size_t>(index)].params.piggyback;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.mode = Word(value); break;
        case 2: p.customThreshold = Byte(value); break;
        case 3: p.threshold = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAImageTooLightParameter(int32_t index, uint32_t parameter, const void* value) {
    // The bright and dark shares used when measuring grey tone belong to this same record but have
    // no number here.
    auto& p = sessions_[static_cast<size_t>(index)].params.tooLight;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxBrightness = Word(value); break;
        case 2: p.minBlack = Word(value); break;
        case 3: p.minContrast = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAImageTooDarkParameter(int32_t index, uint32_t parameter, const void* value) {
    // EvaluateFront measures the black value for bitonal images and the brightness for the others,
    // so which limit has a measurement behind it depends on the image type.
    auto& p = sessions_[static_cast<size_t>(index)].params.tooDark;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxBlack = Word(value); break;
        case 2: p.minBrightness = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAHorizontalStreaksParameter(int32_t index, uint32_t parameter, const void* value) {
    auto& p = sessions_[static_cast<size_t>(index)].params.streaks;
    // Numbers 1 to 3 fill the grey limits and the contrast threshold, 4 to 6 the black ones, and 7
    // the highest count. With eight entries, 8 is refused.
    uint32_t* const fields[] = {nullptr,          &p.maxGreyCount,   &p.maxGreyHeight,     &p.contrastThreshold,
                                &p.maxBlackCount, &p.maxBlackHeight, &p.blackRowThreshold, &p.highestCounted};
    if (parameter == 0) p.enable = Byte(value);
    else if (parameter < std::size(fields)) *fields[parameter] = Word(value);
    else return IQA_FAILURE;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQABelowMinCompSzParameter(int32_t index, uint32_t parameter, const void* value) {
    auto& p = sessions_[static_cast<size_t>(index)].params.belowMinSize;
    // The limits are 64 bits wide, but the caller supplies 32 bits as for the other tests. The
    // word is widened on storing, so the largest limit that can be set is 4294967295 bytes.
    uint64_t* const fields[] = {nullptr, &p.frontBitonal, &p.frontGrey, &p.rearBitonal, &p.rearGrey};
    if (parameter == 0) p.enable = Byte(value);
    else if (parameter < std::size(fields)) *fields[parameter] = Word(value);
    else return IQA_FAILURE;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAAboveMaxCompSzParameter(int32_t index, uint32_t parameter, const void* value) {
    auto& p = sessions_[static_cast<size_t>(index)].params.aboveMaxSize;
    // Same numbering as the minima: front before rear, and bitonal before grey within each side.
    // These too are read as four bytes and widened.
    uint64_t* const fields[] = {nullptr, &p.frontBitonal, &p.frontGrey, &p.rearBitonal, &p.rearGrey};
    if (parameter == 0) p.enable = Byte(value);
    else if (parameter < std::size(fields)) *fields[parameter] = Word(value);
    else return IQA_FAILURE;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQASpotNoiseParameter(int32_t index, uint32_t parameter, const void* value) {
    // The limit takes effect for a bitonal front; for another type the test gives a warning
    // instead.
    auto& p = sessions_[static_cast<size_t>(index)].params.spotNoise;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxSpots = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAFrontRearDimMismatchParameter(int32_t index, uint32_t parameter, const void* value) {
    // Here the width comes before the height, the reverse of the undersize and oversize numbering.
    // Both are differences in tenths of an inch.
    auto& p = sessions_[static_cast<size_t>(index)].params.mismatch;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.maxWidthDifference = Word(value); break;
        case 2: p.maxHeightDifference = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQACarbonStripParameter(int32_t index, uint32_t parameter, const void* value) {
    // This flag decides whether EvaluateRear runs at all, and it needs a loaded rear as well.
    auto& p = sessions_[static_cast<size_t>(index)].params.carbon;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.minHeight = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAImageOutOfFocusParameter(int32_t index, uint32_t parameter, const void* value) {
    // The minimum score is not consulted for a bitonal front, which the evaluation passes over
    // with a warning.
    auto& p = sessions_[static_cast<size_t>(index)].params.focus;
    switch (parameter) {
        case 0: p.enable = Byte(value); break;
        case 1: p.minScore = Word(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetIQAConfigInfo(int32_t index, uint32_t parameter, const void* value) {
    // Writes to the session itself and not to a test's parameters. There is no enable flag, so
    // parameter 0 is refused.
    SIQA_SessionData& session = sessions_[static_cast<size_t>(index)];
    switch (parameter) {
        // Any number is stored. A resolution of 150 is accepted here, but the next evaluation
        // warns about it and does not load that side.
        case 1: session.front.dpi = Word(value); break;
        case 2: session.rear.dpi = Word(value); break;
        case 3: session.configFlag3 = Byte(value); break;
        case 4: session.configFlag4 = Byte(value); break;
        default: return IQA_FAILURE;
    }
    return IQA_SUCCESS;
}

// Reads what the latest evaluation left in the session, so it can be called repeatedly and in any
// order of tests. On failure `result` is not written.
IQA_Status CIQAMain::GetIQAResults(uint32_t handle, uint32_t test, int32_t* result) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS || !result) return IQA_FAILURE;
    const SIQA_SessionData& session = sessions_[static_cast<size_t>(index)];
    if (!ResultOf(session.vals, test, result)) {
        session.logger.Write(kTag, IQA_LOG_WARNING, "Invalid IQA Defect Name");
        return IQA_FAILURE;
    }
    session.logger.Write(kTag, IQA_LOG_DEBUG, "IQA Result retreived Successfully");
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::GetIQAValue(uint32_t handle, uint32_t index, int32_t* value) {
    // The names are easy to confuse here: `index` is the number of the value asked for, `session`
    // the position in the table.
    int32_t session;
    if (GetVectIndexForSessionHandle(handle, session) != IQA_SUCCESS || !value) return IQA_FAILURE;
    const SIQA_SessionData& s = sessions_[static_cast<size_t>(session)];
    // The numbers 0 to 37 are valid; the check is needed because ValueOf answers any larger one
    // instead of refusing it.
    if (index > kLastValue) {
        s.logger.Write(kTag, IQA_LOG_WARNING, "Invalid IQA Value");
        return IQA_FAILURE;
    }
    *value = static_cast<int32_t>(ValueOf(s.vals, index));
    s.logger.Write(kTag, IQA_LOG_DEBUG, "IQA Value Retreived Successfully");
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::GetDisplayInformation(uint32_t handle, SIQA_Display& display) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS) return IQA_FAILURE;
    // Copies the record out, so the caller's copy does not change with a later evaluation. With a
    // bad handle `display` is left as it was.
    display = sessions_[static_cast<size_t>(index)].display;
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::StartLogging(uint32_t handle, const char* name) {
    int32_t index;
    // The null check has to stand before SafeLogName, which measures the name at once.
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS || !name || !SafeLogName(name)) return IQA_FAILURE;
    const std::string folder = platform::EnvOr("SORVEL_IQA_LOG_DIR", "");
    // Logging is optional: without an absolute folder in the environment the call succeeds and
    // opens no file. Success therefore does not prove that a log is being written.
    if (folder.empty() || folder[0] != '/') return IQA_SUCCESS;
    // The handle in the file name keeps sessions apart: handle 10000 with the name "run1" gives
    // Log_10000_run1.log. An existing file of that name is continued, as the logger opens it for
    // appending.
    sessions_[static_cast<size_t>(index)].logger.Start(
        platform::JoinPath(folder, "Log_" + std::to_string(handle) + "_" + name + ".log"));
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::SetLogLevel(uint32_t handle, uint8_t level) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS) return IQA_FAILURE;
    CIQALogger& logger = sessions_[static_cast<size_t>(index)].logger;
    logger.SetLevel(level);
    // Written after the change, so the new level already applies to this line.
    logger.Write("Logger", IQA_LOG_DEBUG, "Log level changed by the user");
    return IQA_SUCCESS;
}

IQA_Status CIQAMain::StopLogging(uint32_t handle) {
    int32_t index;
    if (GetVectIndexForSessionHandle(handle, index) != IQA_SUCCESS) return IQA_FAILURE;
    CIQALogger& logger = sessions_[static_cast<size_t>(index)].logger;
    // Has to precede Stop, because nothing can be written once the stream is closed.
    logger.Write("Logger", IQA_LOG_INFO, "Logging disabled by the user");
    logger.Stop();
    return IQA_SUCCESS;
}
