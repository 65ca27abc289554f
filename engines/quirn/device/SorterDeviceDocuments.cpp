// The device's motor history of a document, the image specs of the record in force, the
// document length and the magnetic-signal transfer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "settings/RegistryParams.h"

namespace {

constexpr uint32_t kMaxMicrSamples = 19999;
// Waveforms are read in whole groups of this many samples; MICRTransfer drops the remainder.
constexpr uint32_t kMicrSampleGroup = 64;

}  // namespace

// The motor's encoder history of a fed document into "EncoderHistory<id>.txt" of the device's
// data folder (the current folder of the host is nobody's to write in): one line of the
// {time, timer period, position} triple per sample.
void CSorterDevice::SaveMotorHistory(uint32_t documentId) {
    // Nothing is recorded unless the setting is on; missing parameters count as off.
    if (!services_.params || !services_.params->SaveEncoderHistory) return;
    LOG_LINE(numericSerial_, LOG_CALL, "-SaveMotorHistory(%u)", documentId);
    // Sized for the largest block the diagnostics return. The count that comes back is in triples,
    // so the loop below reads three words for each.
    std::vector<uint32_t> samples(CDeviceDiagnostics::kMotorStatsBytes / sizeof(uint32_t));
    uint32_t count = 0;
    if (!diagnostics_.GetMotorStats(samples.data(), &count) || count == 0) return;
    const std::string folder = DeviceFolder();
    char name[40];
    std::snprintf(name, sizeof name, "EncoderHistory%06u.txt", documentId);
    // An empty folder name leaves the file null and ends in the error below, instead of writing to
    // the current folder. An existing file for the same ID is overwritten.
    FILE* file = folder.empty() ? nullptr : std::fopen((folder + name).c_str(), "w+");
    if (!file) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-SaveMotorHistory: %s%s could not be written", folder.c_str(), name);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        std::fprintf(file, "%u\t%u\t%u\n", samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]);
    // Buffered lines may reach the disk only at the close, so a full disk can first show here.
    if (std::fclose(file) != 0)
        LOG_LINE(numericSerial_, LOG_ERROR, "-SaveMotorHistory: %s%s could not be written", folder.c_str(), name);
}

ImageSpec CSorterDevice::GetImageSpec(uint32_t slot) const {
    const _DeviceParameters p = CurrentParameters();
    // The pointers refer to the local copy of the parameters, so the chosen spec is returned by
    // value. Slots run front 1, front 2, rear 1, rear 2, and a slot of 4 or more gives an empty
    // spec.
    const ImageSpec* specs[4] = {&p.ImgF1, &p.ImgF2, &p.ImgR1, &p.ImgR2};
    return slot < 4 ? *specs[slot] : ImageSpec{};
}

// Returns 0 only when the read itself fails. An ended document, an unlisted one and a repeated
// length all return 1.
int CSorterDevice::StoreDocumentLength(uint32_t* documentId, uint32_t* length) {
    const uint32_t start = GetPerformanceTimeMs();
    if (!ReadDocumentLength(documentId, length)) return 0;
    const double readMs = static_cast<double>(GetPerformanceTimeMs() - start);
    if (IsBygoneDocument(*documentId, "DocLen")) return 1;
    bool known = false;
    {
        CDocumentTable::Hold hold(bookkeeping_.Table());
        DocumentRecord* r = hold.Find(*documentId);
        if (!r) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : DocLen ID %u", *documentId);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
            return 1;
        }
        // A length of 0 means none is stored yet, so the first one wins. A repeat leaves known
        // false and does not start the completion check again.
        if (r->length == 0) {
            r->length = *length;
            known = true;
            LOG_LINE(numericSerial_, LOG_MESS, "-Length ID %u is %u mm (%.0f ms)", *documentId, *length, readMs);
        }
    }
    // Runs after the block above has released the table.
    if (known) IsUpStreamCompleted(*documentId);
    return 1;
}

// Fetches the document's ID and sample count, reads the waveform, stores and decodes it, then
// marks the record and tells the host if the line is final. Returns 0 when the event data or the
// USB transfer fails; other errors are reported and return 1.
int CSorterDevice::MICRTransfer() {
    if (!CurrentProcessing().micr) return 1;
    feeding_.micrPending = false;
    const uint32_t start = GetPerformanceTimeMs();
    SetPollingPeriod(10);
    uint32_t id = 0, samples = 0;
    if (!GetEventData(2, &id, &samples)) {
        char text[64];
        std::snprintf(text, sizeof text, "MICR GetID and Size failed (%u samples)", samples);
        RaiseException(kDeviceErrorMicrWaveformSize, -1, text);
        LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Size failed (%u samples)", samples);
        return 0;
    }
    // The signal of a document that has ended is read and dropped: in the ring it would be taken
    // for the next document's.
    const bool bygone = IsBygoneDocument(id, "MICRTransfer");
    if (samples == 0 || samples > kMaxMicrSamples) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-MICR Size failed (%u samples)", samples);
        // A bad count of an ended document is only logged; for a current one the feeding is
        // stopped as well.
        if (bygone) return 1;
        feeding_.RequestStop(__LINE__);
        ReportException(kDeviceErrorMicrOverflow, id, -1, nullptr);
        return 1;
    }
    // Two bytes per sample, whole groups only: 1000 samples make 15 groups, 960 samples, 1920
    // bytes. Fewer than 64 samples give 0 bytes, and the read is skipped.
    const uint32_t bytes = samples / kMicrSampleGroup * kMicrSampleGroup * 2;
    LOG_LINE(numericSerial_, LOG_MESS, "-MICRTransfer ID %u Sz %u samples", id, samples);
    LOG_LINE(numericSerial_, LOG_MESS, "-MICRTransfer ID %u Sz %u bytes", id, bytes);
    bool listed = false;
    if (!bygone) {
        CDocumentTable::Hold hold(bookkeeping_.Table());
        listed = hold.Find(id) != nullptr;
        if (!listed) {
            LOG_LINE(numericSerial_, LOG_ERROR, "-OVERLOAD : MICR ID %u", id);
            SignalSoftwareOverload(kDeviceErrorSoftwareOverload, 0, 0);
        }
    }
    std::vector<uint8_t> waveform(bytes);
    uint32_t received = 0;
    if (bytes && !magnetic_->ReadMicrWaveform(0, waveform.data(), bytes, &received)) {
        char text[64];
        std::snprintf(text, sizeof text, "MICR ID %u USB Transfer failed (Sz %u)", id, bytes);
        ReportException(kDeviceErrorMicrWaveformChunk, id, -1, text);
        return 0;
    }
    const uint32_t kept = std::min(received, bytes);
    magnetic_->SetLastTransferBytes(kept);
    // An ended or unlisted document leaves only here, after its waveform has been read, so its
    // data is not left for the next transfer.
    if (!listed) return 1;
    const _DeviceParameters parameters = CurrentParameters();
    // Decoding runs only when the waveform was added to the buffers; either failure ends in the
    // same magnetic exception.
    if (!bufferManager_.MICRBuffersAdd(waveform.data(), static_cast<int32_t>(kept), id) ||
        !MicrProcessing(id, parameters)) {
        ReportMagneticException(id);
        return 1;
    }
    // NeedsOcrReading takes the table hold itself, so it is called before the hold below.
    const bool glyptor = parameters.MicrFont >= 3 && parameters.MicrFont <= 8 && NeedsOcrReading(id, parameters);
    if (glyptor) bookkeeping_.Codelines().SetGlyptorFlag(id, 1);
    bool send = false;
    {
        CDocumentTable::Hold hold(bookkeeping_.Table());
        DocumentRecord* r = hold.Find(id);
        // Fonts up to 2 are reported at once. Fonts 3 to 8 wait until the line was requested, no
        // decision is still wanted and no image reading is due.
        if (r && parameters.MicrFont <= 8 && !glyptor && !r->micrEventSent &&
            (parameters.MicrFont <= 2 || (r->micrRequested && !r->decisionWanted[0] && !r->decisionWanted[1]))) {
            // Set under the same hold as the test, so the event can't be claimed twice for one
            // document.
            r->micrEventSent = true;
            send = true;
        }
        if (r) r->micrDone = true;
    }
    bookkeeping_.Codelines().CompleteMICR(id);
    // Sent with the table released. For fonts 3 and up the device is told first, then the host.
    if (send) {
        if (parameters.MicrFont >= 3) SendEventData(2, id);
        PostBridgeEvent(CBridgeThread::kMicrAvailable, id, nullptr);
    }
    LOG_LINE(numericSerial_, LOG_MESS, "-MICRTransfer ID %u end (%.0f ms)", id,
             static_cast<double>(GetPerformanceTimeMs() - start));
    return 1;
}

// A MICR+OCR document's magnetic line is completed from the image when it holds a reject, or
// when every document is to be read so; never once its line went to the host or for very long
// documents.
bool CSorterDevice::NeedsOcrReading(uint32_t documentId, const _DeviceParameters& parameters) {
    char line[kCodelineAreaBytes] = {};
    // The code line is fetched before the table is held, so the two are not locked inside one
    // another here.
    const bool read = bookkeeping_.Codelines().ReturnMICRCodeline(documentId, line, sizeof line) != 0;
    const bool reject = read && std::strchr(line, static_cast<char>(parameters.MicrRejectSymbol)) != nullptr;
    const bool every = services_.params && services_.params->ForceEveryDoc != 0;
    CDocumentTable::Hold hold(bookkeeping_.Table());
    const DocumentRecord* r = hold.Find(documentId);
    // A document no longer in the table gives false, so no image reading is asked for it.
    return r && (reject || every) && !r->micrEventSent && !longDocumentMode_;
}
