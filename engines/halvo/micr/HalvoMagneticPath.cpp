// The Halvo magnetic transfer and processing of a document.
#include "halvo/micr/HalvoMagneticPath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/DocumentCodelines.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentTable.h"
#include "device/ErrorCodes.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/protocol/StatusBits.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EngineMemory.h"
#include "settings/RegistryParams.h"

namespace halvo {

namespace {

constexpr int32_t kMicrTrap = 9;
constexpr uint32_t kSamplesPerBlock = CHalvoMagneticPath::kBlockBytes / 2;

// Fonts 3 to 8 may have the line confirmed by the optical reading.
bool ConfirmedOptically(DWORD font) { return font >= 3 && font <= 8; }

}  // namespace

CHalvoMagneticPath::CHalvoMagneticPath(MagneticPathOwner& owner, CHalvoCommands& commands, CDocumentTable& documents,
                                       CDocumentCodelines& codelines, CBufferManager& buffers, CMicrLineReader& reader)
    : owner_(owner),
      commands_(commands),
      documents_(documents),
      codelines_(codelines),
      buffers_(buffers),
      reader_(reader),
      transfer_(kTransferBytes) {}

MicrReaderSettings CHalvoMagneticPath::ReaderSettings() const {
    MicrReaderSettings settings = MicrReaderSettingsFrom(owner_.RegistrySettings(), 1000);
    settings.sampleForm = MicrSampleForm::Shifted;
    return settings;
}

int CHalvoMagneticPath::MICRTransfer(uint32_t statusWord) {
    const ProcessingSettings processing = owner_.CurrentProcessing();
    if (!processing.micr) return 1;
    const uint32_t tag = owner_.LogSerial();
    const uint32_t id = owner_.MicrDocumentId();
    // A listed document waits for its front of the first pass; one no longer listed does not
    // wait (for ever): its samples are met with the overload below.
    bool proceed = true;
    {
        CDocumentTable::Hold hold(documents_);
        const DocumentRecord* r = hold.Find(id);
        proceed = !r || r->imageExpected[0] == owner_.FrontImageTransferred() || !processing.frontFirstPass;
    }
    std::atomic<bool>& pending = owner_.MicrPending();
    if (!(statusWord & kStatusMicrReady) && !pending) return 1;
    pending = true;
    if (!proceed) {
        LOG_LINE(tag, LOG_MESS, "-MICRTransfer ID %u waiting for previous events", id);
        return 1;
    }
    pending = false;
    CDocumentTable::Hold hold(documents_);
    const uint32_t start = GetPerformanceTimeMs();
    owner_.SetPollingPeriod(0);
    const int result = TransferUnderLock(id, owner_.CurrentParameters());
    LOG_LINE(tag, LOG_MESS, "-MICRTransfer ID %u end (%.0f ms)", id,
             static_cast<double>(GetPerformanceTimeMs() - start));
    if (DocumentRecord* r = hold.Find(id)) r->micrDone = true;
    return result;
}

int CHalvoMagneticPath::TransferUnderLock(uint32_t id, const _DeviceParameters& parameters) {
    const uint32_t tag = owner_.LogSerial();
    uint32_t fifos[8] = {};
    commands_.GetMICRFifoSizes(fifos);
    LOG_LINE(tag, LOG_MESS, "-MICR FIFOs size ID %u : [0] %u, [1] %u, [2] %u, [3] %u, [4] %u, [5] %u, [6] %u, [7] %u",
             id, fifos[0], fifos[1], fifos[2], fifos[3], fifos[4], fifos[5], fifos[6], fifos[7]);

    // A size beyond the transfer buffer is no document's: it is refused as a failed size.
    uint32_t size = 0;
    const bool sized = commands_.ReadMicrSize(&size) != 0;
    if (!sized || size > kTransferBytes) {
        if (sized) LOG_LINE(tag, LOG_ERROR, "-MICR Size %u beyond %u", size, kTransferBytes);
        LOG_LINE(tag, LOG_ERROR, "-MICR Size failed");
        owner_.ReportException(kDeviceErrorMicrWaveformSize, 0, kMicrTrap, "MICR GetID and Size failed");
        return 0;
    }
    const uint32_t blocks = (size / 2 + kSamplesPerBlock - 1) / kSamplesPerBlock;
    LOG_LINE(tag, LOG_MESS, "-MICRTransfer ID %u Sz %u", id, size);

    if (!CDocumentTable::Hold(documents_).Find(id)) {
        LOG_LINE(tag, LOG_ERROR, "-OVERLOAD : MICR ID %u", id);
        owner_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, id);
        return 1;
    }
    const uint32_t length = blocks * kBlockBytes;
    std::fill_n(transfer_.begin(), length, 0);
    uint32_t received = 0;
    if (length != 0 && !commands_.ReadMicrWaveform(0, transfer_.data(), length, &received)) {
        char text[64];
        std::snprintf(text, sizeof text, "MICR ID %u USB Transfer failed (Sz %u)", id, size);
        LOG_LINE(tag, LOG_ERROR, "-%s", text);
        owner_.ReportException(kDeviceErrorMicrWaveformChunk, id, kMicrTrap, text);
        return 0;
    }
    lastTransferBytes_ = length;
    // A short read keeps the samples that came.
    const uint32_t kept = std::min(size, received);
    if (kept < size) LOG_LINE(tag, LOG_ERROR, "-MICR ID %u short transfer (%u of %u)", id, received, size);
    if (!buffers_.MICRBuffersAdd(transfer_.data(), static_cast<int32_t>(kept), id) || !MicrProcessing(id))
        owner_.SetMicrError(id);
    DecideEvent(id, parameters);
    return 1;
}

void CHalvoMagneticPath::DecideEvent(uint32_t id, const _DeviceParameters& parameters) {
    if (ConfirmedOptically(parameters.MicrFont)) {
        char line[kReadBackBytes] = {};
        codelines_.ReturnMICRCodeline(id, line, sizeof line);
        const bool reject =
            std::memchr(line, static_cast<char>(parameters.MicrRejectSymbol), strnlen(line, sizeof line)) != nullptr;
        const RegistryParams* params = owner_.RegistrySettings();
        const bool everyDocument = params && params->ForceEveryDoc != 0;
        bool complete = false, page = false;
        {
            CDocumentTable::Hold hold(documents_);
            const DocumentRecord* r = hold.Find(id);
            complete = r && r->micrCompleted;
            page = r && r->docType == kDocTypePage;
        }
        // A page's line goes as it was read: no optical reading confirms it.
        if ((reject || everyDocument) && !complete && !page) {
            codelines_.SetGlyptorFlag(id, 1);
            return;
        }
    }
    owner_.PostBridgeEvent(CBridgeThread::kMicrAvailable, id, nullptr);
    codelines_.CompleteMICR(id);
}

int CHalvoMagneticPath::MicrProcessing(uint32_t id) {
    const uint32_t tag = owner_.LogSerial();
    CDocumentTable::Hold hold(documents_);
    const uint32_t start = GetPerformanceTimeMs();
    LOG_LINE(tag, LOG_MESS, "-MicrProcessing ID %u", id);
    if (!hold.Find(id)) {
        LOG_LINE(tag, LOG_ERROR, "-MICR OVERLOAD ID %d", static_cast<int>(id));
        owner_.SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, id);
        return 0;
    }
    int result = reader_.RecogniseNextBlock(id, buffers_, owner_.CurrentParameters(), ReaderSettings());
    if (result == 1)
        result = codelines_.SetMICRCodeline(id, reader_.Line().c_str(), static_cast<uint8_t>(reader_.Type()));
    LOG_LINE(tag, LOG_MESS, "-MicrProcessing ID %u end (%.1f ms)", id,
             static_cast<double>(GetPerformanceTimeMs() - start));
    return result;
}

}  // namespace halvo
