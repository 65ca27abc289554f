// A device's magnetic code-line reader: from the scanner's raw 16-bit samples of one document
// to its code line and type character, through offset removal, scaling and the recognisers,
// with the device's training-set selection, its waveform files and its last waveforms.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/DeviceParameters.h"
#include "platform/wintypes.h"

class CBufferManager;
struct RegistryParams;

// How a family's raw samples become the recognisers' waveform: Scaled, each sample less the mean
// of the block's whole groups of 64, times signalScale / 1000 x 0.25 x the gain; Shifted, each
// sample shifted right by 2 (a whole number), less the mean of them all, times the gain.
enum class MicrSampleForm { Scaled, Shifted };

// What a recognition takes besides the document's parameters.
struct MicrReaderSettings {
    MicrSampleForm sampleForm = MicrSampleForm::Scaled;
    uint32_t signalScale = 1000;     // the scanner's MICR signal scale (its board information)
    double gainFactor = 1.0;         // "Trelvin" "MicrGainFactor"
    bool e13bEnabled = true;         // "Trelvin" "Engine"
    uint32_t maxAllowedRejects = 0;  // "Trelvin" "MicrMaxAllowedRejects"; 0: no limit
    bool logWholeCodelines = false;  // "Trelvin" "LogWholeCodelines": code lines unmasked in logs and files
    DWORD cmc7WaitMs = 5000;         // "Cmc7WaitLimit": how long the shared CMC-7 decoder is waited for
};

// The engine's settings (null: every one at its default) with the scanner's signal scale.
MicrReaderSettings MicrReaderSettingsFrom(const RegistryParams* params, uint32_t signalScale);

// Code-line type characters.
inline constexpr char kMicrTypeE13b = 'E';
inline constexpr char kMicrTypeCmc7 = 'C';
inline constexpr char kMicrTypeNone = 'V';

class CMicrLineReader {
public:
    // The raw block holds 32768 samples; the line buffer the line, its NUL and the type.
    static constexpr uint32_t kRawBlockBytes = 65536;
    static constexpr uint32_t kWaveformSamples = 65536;
    static constexpr uint32_t kLineBytes = 1000;
    // Longer recognised lines are refused.
    static constexpr uint32_t kMaxCodelineLength = 150;
    // The recogniser status of a CMC-7 line not read because the decoder that every process
    // shares did not come free in time.
    static constexpr int kCmc7Busy = -20;

    // `cmc7Mutex` is the named mutex every CMC-7 decoding of every process runs under.
    CMicrLineReader(uint32_t logSerial, HANDLE cmc7Mutex);
    ~CMicrLineReader();
    CMicrLineReader(const CMicrLineReader&) = delete;
    CMicrLineReader& operator=(const CMicrLineReader&) = delete;

    // How a family names its heads' training files, logs the selection and reads with the set.
    struct TrainingFileForm {
        const char* nameFormat = "MTRv%02u.dat";  // of the head number
        uint32_t loggedDevice = 0;
        bool logAsEvent = false;
        bool retryRejects = false;  // FamilyTraits::retriesMagneticRejects
    };
    // Chooses the E-13B training set of the family (a VstFamily) for the scanner's MICR head:
    // the head's file (by default "MTRv<head>.dat") of the engine's data folder when present
    // and valid, else the built-in set. A previous selection is released first. The
    // recogniser's result.
    int SelectTrainingSet(uint32_t trainingFamily, uint32_t micrHeadId, const TrainingFileForm& form);
    int SelectTrainingSet(uint32_t trainingFamily, uint32_t micrHeadId) {
        return SelectTrainingSet(trainingFamily, micrHeadId, TrainingFileForm());
    }

    // When feeding starts: the folders "MICR Waveforms" (with `MicrSaveSamples`) and "MICR
    // Library Debug" (with `Reserved1` 1) are made inside the device's folder. Without a device
    // folder no waveform or debug file is written.
    void PrepareFolders(const std::string& deviceFolder, const _DeviceParameters& parameters);

    // Clears the raw block and the waveforms; the caller then fills RawBlock() (up to
    // kRawBlockBytes) with the document's block from the buffer manager.
    void ClearBuffers();
    uint8_t* RawBlock() { return raw_->data(); }

    // Recognises the `byteCount` bytes of the raw block as document `documentId`'s code line.
    // 1 with Line() and Type() set to the line (in printed order) and its type, to be stored
    // in the document; 0 when the recogniser failed, the line is too long or the count does not
    // fit the raw block: the document's line stays empty.
    int Recognise(uint32_t documentId, uint32_t byteCount, const _DeviceParameters& parameters,
                  const MicrReaderSettings& settings);

    // The document's MICR processing once it holds the document list: clears the buffers, takes
    // the next block of the buffer manager's magnetic ring and recognises it. 0 also when the
    // block belongs to another document ("-MICR ID Misalignment (owner,document)").
    int RecogniseNextBlock(uint32_t documentId, CBufferManager& buffers, const _DeviceParameters& parameters,
                           const MicrReaderSettings& settings);

    // The last code line kept and its type.
    std::string Line() const;
    char Type() const;

    // Copy min(capacity, last sample count) values of the last processed or original waveform;
    // `count` (optional) receives how many. 0 for a null buffer.
    int GetMicrWaveform(double* buffer, uint32_t capacity, uint32_t* count) const;
    int GetMicrOriginalWaveform(double* buffer, uint32_t capacity, uint32_t* count) const;
    // The per-character details of the last E-13B recognition: 0, −1 a null argument, −11 none.
    int GetTrelvinResults(char* firstString, int32_t* firstValues, char* secondString, int32_t* secondValues,
                          int32_t* count) const;

private:
    struct Waveforms;

    int CopyWaveform(const double* source, double* buffer, uint32_t capacity, uint32_t* count) const;
    // The recogniser's status for the document's font into `line_`, with the type after its NUL.
    int RecogniseFont(uint32_t count, const _DeviceParameters& parameters, const MicrReaderSettings& settings,
                      const char* debugFile);
    int ReadCmc7(uint32_t count, char* line, const _DeviceParameters& parameters, const MicrReaderSettings& settings,
                 const char* debugFile);
    int ReadE13b(uint32_t count, const _DeviceParameters& parameters, const MicrReaderSettings& settings,
                 const char* debugFile);
    void WriteOriginal(const std::string& stem, uint32_t count) const;
    void WriteProcessed(const std::string& stem, uint32_t count, const MicrReaderSettings& settings) const;
    void ReleaseTrainingSet();

    const uint32_t logSerial_;
    const HANDLE cmc7Mutex_;
    mutable std::mutex mutex_;  // the buffers: recognised on the polling thread, read by the host
    std::unique_ptr<std::array<uint8_t, kRawBlockBytes>> raw_;
    std::unique_ptr<Waveforms> waveforms_;
    std::array<char, kLineBytes> line_{};
    std::array<char, kLineBytes> cmc7Line_{};
    uint32_t lastCount_ = 0;
    std::array<char, kLineBytes> lastLine_{};
    char lastType_ = kMicrTypeNone;
    // The training-set selection: head version, matrix version, family.
    bool selected_ = false;
    uint32_t trainingWords_[3] = {};
    bool retryRejects_ = false;
    std::string waveformFolder_;
    std::string debugFolder_;
};
