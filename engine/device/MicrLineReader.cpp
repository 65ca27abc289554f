// A device's magnetic code-line reader: offset removal, scaling, the recogniser of the
// document's font, the reject limit, the waveform files and the last waveforms.
#include "device/MicrLineReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "device/LogPointer.h"
#include "pipeline/BufferManager.h"
#include "platform/folders.h"
#include "recognition/Trelvin.h"
#include "settings/RegistryParams.h"
#include "transport/MutexHold.h"

namespace {

// The scanner sends its samples in whole groups of 64.
constexpr uint32_t kSampleGroup = 64;
constexpr uint32_t kE13bMaxFrames = 1000;
constexpr const char* kWaveformFolder = "MICR Waveforms";
constexpr const char* kDebugFolder = "MICR Library Debug";

enum class FontFamily { Cmc7, E13b, Automatic, Unknown };

FontFamily FamilyOf(DWORD micrFont) {
    switch (micrFont) {
        case 0:
        case 4:
        case 7: return FontFamily::Cmc7;
        case 1:
        case 3:
        case 6: return FontFamily::E13b;
        case 2:
        case 5:
        case 8: return FontFamily::Automatic;
        default: return FontFamily::Unknown;
    }
}

// The characters of a reading that are neither the reject symbol, nor a blank.
int ValidCharacters(const char* line, char rejectSymbol) {
    int count = 0;
    for (; *line; ++line)
        if (*line != rejectSymbol && *line != ' ') ++count;
    return count;
}

// "Doc<id> <day> <month> <year> (<hour> <minute> <second>) ", the start of a document's file names.
std::string FileStem(uint32_t documentId) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char stem[96];
    std::snprintf(stem, sizeof stem, "Doc%06u %d %02d %02d (%02d %02d %02d) ", documentId, t.wDay, t.wMonth, t.wYear,
                  t.wHour, t.wMinute, t.wSecond);
    return stem;
}

// Write failures of these debug files are ignored.
void WriteSamples(FILE* file, const double* samples, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) std::fprintf(file, "%d\n", static_cast<int>(samples[i]));
}

}  // namespace

MicrReaderSettings MicrReaderSettingsFrom(const RegistryParams* params, uint32_t signalScale) {
    MicrReaderSettings settings;
    settings.signalScale = signalScale;
    if (params) {
        settings.gainFactor = params->MicrGainFactor();
        settings.e13bEnabled = params->TrelvinEngine == 1;
        settings.maxAllowedRejects = params->MicrMaxAllowedRejects;
        settings.logWholeCodelines = params->LogWholeCodelines != 0;
        settings.cmc7WaitMs = params->Cmc7WaitLimit;
    }
    return settings;
}

struct CMicrLineReader::Waveforms {
    std::array<double, kWaveformSamples> processed;   // returned by GetMicrWaveform
    std::array<double, kWaveformSamples> recogniser;  // the E-13B recogniser filters its copy
    std::array<double, kWaveformSamples> original;    // the raw values (shifted by 2 in the shifted form)
};

CMicrLineReader::CMicrLineReader(uint32_t logSerial, HANDLE cmc7Mutex)
    : logSerial_(logSerial),
      cmc7Mutex_(cmc7Mutex),
      raw_(std::make_unique<std::array<uint8_t, kRawBlockBytes>>()),
      waveforms_(std::make_unique<Waveforms>()) {}

CMicrLineReader::~CMicrLineReader() { ReleaseTrainingSet(); }

void CMicrLineReader::ReleaseTrainingSet() {
    if (selected_) VstReleaseTrainingSet(trainingWords_[2], trainingWords_[0], trainingWords_[1]);
    selected_ = false;
}

int CMicrLineReader::SelectTrainingSet(uint32_t trainingFamily, uint32_t micrHeadId, const TrainingFileForm& form) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReleaseTrainingSet();
    char name[32];
    std::snprintf(name, sizeof name, form.nameFormat, micrHeadId);
    const std::string file = platform::JoinPath(platform::CommonAppDataFolder(), name);
    trainingWords_[1] = 0;
    const int result = VstSetTrainingSet(trainingFamily, micrHeadId, &trainingWords_[1], file.c_str(), 1, 1,
                                         &trainingWords_[0], &trainingWords_[2]);
    selected_ = true;
    retryRejects_ = form.retryRejects;
    LOG_LINE(logSerial_, form.logAsEvent ? LOG_EVENT : LOG_MESS, "-TRELVIN - TS : Res %u, Dev %u, Head %u, File \"%s\"",
             result, form.loggedDevice, micrHeadId, file.c_str());
    return result;
}

void CMicrLineReader::PrepareFolders(const std::string& deviceFolder, const _DeviceParameters& parameters) {
    std::lock_guard<std::mutex> lock(mutex_);
    waveformFolder_.clear();
    debugFolder_.clear();
    if (deviceFolder.empty()) return;
    const auto prepare = [&](const char* name, std::string& folder) {
        const std::string path = platform::JoinPath(deviceFolder, name);
        if (platform::MakeFolders(path)) folder = path;
        else LOG_LINE(logSerial_, LOG_ERROR, "-MICR folder \"%s\" cannot be made", path.c_str());
    };
    if (parameters.MicrSaveSamples != 0) prepare(kWaveformFolder, waveformFolder_);
    if (parameters.Reserved1 == 1) prepare(kDebugFolder, debugFolder_);
}

void CMicrLineReader::ClearBuffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_->fill(0);
    waveforms_->processed.fill(0);
    waveforms_->recogniser.fill(0);
    waveforms_->original.fill(0);
}

int CMicrLineReader::Recognise(uint32_t documentId, uint32_t byteCount, const _DeviceParameters& parameters,
                               const MicrReaderSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (byteCount > kRawBlockBytes) {
        LOG_LINE(logSerial_, LOG_ERROR, "-MICR block too long (%u)", byteCount);
        return 0;
    }
    const uint32_t count = byteCount / 2;
    const bool saveSamples = parameters.MicrSaveSamples != 0 && !waveformFolder_.empty();
    const bool debug = parameters.Reserved1 == 1 && !debugFolder_.empty();
    const std::string stem = saveSamples || debug ? FileStem(documentId) : std::string();

    Waveforms& w = *waveforms_;
    const bool shifted = settings.sampleForm == MicrSampleForm::Shifted;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t sample = (*raw_)[2 * i] | static_cast<uint32_t>((*raw_)[2 * i + 1]) << 8;
        if (shifted) sample >>= 2;
        w.processed[i] = w.original[i] = sample;
        sum += sample;
    }
    // Scaled: whole groups are the rule; a shorter block is taken as it is. An empty block has
    // no offset.
    const uint32_t groups = count / kSampleGroup * kSampleGroup;
    const uint32_t divisor = shifted || groups == 0 ? count : groups;
    const double offset = divisor != 0 ? static_cast<double>(sum) / divisor : 0.0;
    if (saveSamples) WriteOriginal(stem, count);

    LOG_LINE(logSerial_, LOG_MESS, "-MicrProcessing GainFactor %.2f", settings.gainFactor);
    const double scale = shifted ? settings.gainFactor : settings.signalScale / 1000.0 * 0.25 * settings.gainFactor;
    for (uint32_t i = 0; i < count; ++i) w.recogniser[i] = w.processed[i] = (w.processed[i] - offset) * scale;

    const std::string debugFile = debug ? platform::JoinPath(debugFolder_, stem + "MICR Debug.txt") : std::string();
    const int status = RecogniseFont(count, parameters, settings, debug ? debugFile.c_str() : nullptr);
    if (saveSamples) WriteProcessed(stem, count, settings);
    lastCount_ = count;

    if (status != 0) {
        LOG_LINE(logSerial_, LOG_ERROR, "-Trelvin failed: %d", status);
        return 0;
    }
    const size_t length = std::strlen(line_.data());
    if (length > kMaxCodelineLength) {
        LOG_LINE(logSerial_, LOG_ERROR, "-MICR Codeline is too long (%d)", static_cast<int>(length));
        return 0;
    }
    std::reverse(line_.begin(), line_.begin() + static_cast<ptrdiff_t>(length));
    char type = line_[length + 1];
    if (settings.maxAllowedRejects != 0) {
        const char reject = static_cast<char>(parameters.MicrRejectSymbol);
        const auto rejects = std::count(line_.begin(), line_.begin() + static_cast<ptrdiff_t>(length), reject);
        LOG_LINE(logSerial_, LOG_MESS, "-MicrProcessing codeline \"%s\"",
                 MaskCodeline(line_.data(), settings.logWholeCodelines).c_str());
        LOG_LINE(logSerial_, LOG_MESS, "-MicrProcessing rejects  %d/%d", static_cast<int>(rejects),
                 static_cast<int>(settings.maxAllowedRejects));
        if (static_cast<uint64_t>(rejects) >= settings.maxAllowedRejects) {
            line_.fill(0);
            type = kMicrTypeNone;
            line_[1] = type;
        }
    }
    lastLine_ = line_;
    lastType_ = type;
    return 1;
}

int CMicrLineReader::RecogniseNextBlock(uint32_t documentId, CBufferManager& buffers,
                                        const _DeviceParameters& parameters, const MicrReaderSettings& settings) {
    ClearBuffers();
    int32_t length = 0;
    uint32_t owner = 0;
    buffers.MICRBuffersGet(RawBlock(), kRawBlockBytes, length, owner);
    if (owner != documentId) {
        LOG_LINE(logSerial_, LOG_ERROR, "-MICR ID Misalignment (%u,%u)", owner, documentId);
        return 0;
    }
    return Recognise(documentId, static_cast<uint32_t>(length), parameters, settings);
}

int CMicrLineReader::RecogniseFont(uint32_t count, const _DeviceParameters& parameters,
                                   const MicrReaderSettings& settings, const char* debugFile) {
    line_.fill(0);
    int status = 0;
    char type = kMicrTypeNone;
    switch (FamilyOf(parameters.MicrFont)) {
        case FontFamily::Cmc7:
            status = ReadCmc7(count, line_.data(), parameters, settings, debugFile);
            type = kMicrTypeCmc7;
            break;
        case FontFamily::E13b:
            status = ReadE13b(count, parameters, settings, debugFile);
            type = kMicrTypeE13b;
            break;
        case FontFamily::Automatic: {
            // The reading with more real characters wins; without any, there is no line.
            cmc7Line_.fill(0);
            const int cmc7Status = ReadCmc7(count, cmc7Line_.data(), parameters, settings, debugFile);
            status = ReadE13b(count, parameters, settings, debugFile);
            const char reject = static_cast<char>(parameters.MicrRejectSymbol);
            const int cmc7Characters = cmc7Status == 0 ? ValidCharacters(cmc7Line_.data(), reject) : 0;
            const int e13bCharacters = status == 0 ? ValidCharacters(line_.data(), reject) : 0;
            if (cmc7Characters > e13bCharacters) {
                line_ = cmc7Line_;
                status = cmc7Status;
                type = kMicrTypeCmc7;
            } else {
                type = line_[0] == '\0' ? kMicrTypeNone : kMicrTypeE13b;
            }
            break;
        }
        case FontFamily::Unknown:
            LOG_LINE(logSerial_, LOG_ERROR, "-MicrProcessing unknown font %u", parameters.MicrFont);
            status = -1;
            break;
    }
    line_[std::strlen(line_.data()) + 1] = type;
    return status;
}

// The line, its NUL and the type character always fit the line buffer.
// The decoder is shared by every process through the named mutex: a process that keeps it is
// waited for a while only, and the line is then not read.
int CMicrLineReader::ReadCmc7(uint32_t count, char* line, const _DeviceParameters& parameters,
                              const MicrReaderSettings& settings, const char* debugFile) {
    if (cmc7Mutex_ && WaitForSingleObject(cmc7Mutex_, settings.cmc7WaitMs) == WAIT_TIMEOUT) {
        LOG_LINE(logSerial_, LOG_ERROR, "-MICR CMC-7 decoder busy (%u ms)", static_cast<unsigned>(settings.cmc7WaitMs));
        line[0] = '\0';
        return kCmc7Busy;
    }
    const int status = VstReadCmc7Codeline(
        waveforms_->processed.data(), count, line, kLineBytes - 1, static_cast<char>(parameters.MicrRejectSymbol),
        static_cast<int>(parameters.Reserved1), debugFile, static_cast<int>(parameters.Reserved2),
        static_cast<int>(parameters.MicrSpaces), 0, nullptr, 0);
    if (cmc7Mutex_) ReleaseMutex(cmc7Mutex_);
    return status;
}

int CMicrLineReader::ReadE13b(uint32_t count, const _DeviceParameters& parameters, const MicrReaderSettings& settings,
                              const char* debugFile) {
    const auto read = settings.e13bEnabled ? VstReadCodeline : VstReadCodelineDisabled;
    return read(waveforms_->recogniser.data(), count, line_.data(), kE13bMaxFrames,
                static_cast<char>(parameters.MicrRejectSymbol), static_cast<int>(parameters.Reserved1), debugFile,
                static_cast<int>(parameters.Reserved2), static_cast<int>(parameters.MicrSpaces), 0, 0, 0, 0, 1, 1, 1, 0,
                trainingWords_[2], trainingWords_[0], trainingWords_[1], logSerial_, nullptr, 0, retryRejects_ ? 1 : 0);
}

void CMicrLineReader::WriteOriginal(const std::string& stem, uint32_t count) const {
    FILE* file = std::fopen(platform::JoinPath(waveformFolder_, stem + "OriginalWaveform.txt").c_str(), "w");
    if (!file) return;
    WriteSamples(file, waveforms_->original.data(), count);
    std::fclose(file);
}

// The line as read, before it is turned round, then the processed samples.
void CMicrLineReader::WriteProcessed(const std::string& stem, uint32_t count,
                                     const MicrReaderSettings& settings) const {
    FILE* file = std::fopen(platform::JoinPath(waveformFolder_, stem + "Waveform.txt").c_str(), "w");
    if (!file) return;
    std::fprintf(file, "%s\n", MaskCodeline(line_.data(), settings.logWholeCodelines).c_str());
    WriteSamples(file, waveforms_->processed.data(), count);
    std::fclose(file);
}

std::string CMicrLineReader::Line() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLine_.data();
}

char CMicrLineReader::Type() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastType_;
}

int CMicrLineReader::CopyWaveform(const double* source, double* buffer, uint32_t capacity, uint32_t* count) const {
    LOG_LINE(logSerial_, LOG_CALL, "-GetMicrWaveform(0x%08lx,%d)", Hex(buffer), static_cast<int>(capacity));
    if (!buffer) {
        LOG_LINE(logSerial_, LOG_ERROR, "-MICR Copy Buffer Error");
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t copied = std::min(capacity, lastCount_);
    std::copy_n(source, copied, buffer);
    if (count) *count = copied;
    return 1;
}

int CMicrLineReader::GetMicrWaveform(double* buffer, uint32_t capacity, uint32_t* count) const {
    return CopyWaveform(waveforms_->processed.data(), buffer, capacity, count);
}

int CMicrLineReader::GetMicrOriginalWaveform(double* buffer, uint32_t capacity, uint32_t* count) const {
    return CopyWaveform(waveforms_->original.data(), buffer, capacity, count);
}

int CMicrLineReader::GetTrelvinResults(char* firstString, int32_t* firstValues, char* secondString,
                                       int32_t* secondValues, int32_t* count) const {
    return VstGetLastResultDetails(firstString, firstValues, secondString, secondValues, count);
}
