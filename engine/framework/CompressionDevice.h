// What the compression thread asks of its device besides the documents' bookkeeping, which it
// keeps itself (CDocumentBookkeeping): the parameters in force and the settings of each side,
// the recognition context, the waits and the exceptions.
#pragma once

#include <array>
#include <cstdint>

#include "common/DeviceParameters.h"
#include "compression/NativeConverters.h"
#include "compression/ToneTarget.h"
#include "device/DocTypeParameters.h"
#include "framework/WorkerDevice.h"
#include "imaging/DocumentBounds.h"
#include "platform/wintypes.h"

class CExtendedParams;
class COutsideLibraries;
struct CompressedImage;
struct OcrContext;
struct RegistryParams;

namespace compression {
class CDebugDumps;
class IDocumentWaitSource;
}  // namespace compression

class ICompressionDevice : public virtual IWorkerDevice {
public:
    // The engine's settings; null: every setting at its default.
    virtual const RegistryParams* RegistrySettings() const = 0;
    // The numbered extended parameters, read at every start of feeding.
    virtual CExtendedParams& ExtendedParams() = 0;
    // A consistent copy of the record now in force.
    virtual _DeviceParameters CurrentParameters() const = 0;
    // The image-pipeline switches of the run's document type.
    virtual ProcessingSettings CurrentProcessing() const = 0;
    virtual bool CardReverseAcquisition() const = 0;
    // Contrast and brightness of a side (front non-zero).
    virtual std::array<int32_t, 2> ImageAdjustment(int front) const = 0;
    // How a side's colour lies in its native image: the channel order its converters take (the
    // side whose order it is, nonzero the front's), whether the components of a scan line lie
    // on three successive rows rather than side by side in each, and whether the scanner takes
    // colour at 600 dpi at the 300-dpi line rate. Unless the family says otherwise: side by side
    // in the side's own order, a card that the scanner does not reverse itself passing the
    // sensors the other way round, so in the other side's; at the full line rate.
    struct ColourLayout {
        int order = 1;
        compression::NativeColourLayout native;
    };
    virtual ColourLayout ColourLayoutOf(int front, uint32_t documentType, int colourMode) const {
        const bool threeSamples = colourMode == 6 || colourMode == 8;
        return {documentType == kDocTypeCard && threeSamples && !CardReverseAcquisition() ? !front : front, {}};
    }
    // The board's bottom cropping of a side's first image, in tenths of a millimetre.
    virtual uint8_t FirstImageBottomCropping(int front) const = 0;
    // The sides of a side's document rectangle that the family's own search takes as set (those
    // not 0), for a document type at an acquisition resolution; none unless the family has them.
    virtual DocumentRectangle CropPresets(int /*front*/, uint32_t /*documentType*/, uint32_t /*dpi*/) const {
        return {};
    }
    // The family's tone post-processing of a grey (8-bit) or true-colour (24-bit) image in place,
    // a side's image before it is encoded or a snippet once cut, its steps dumped through
    // `dumps`: 1 when it changed the image. None unless the family has one.
    virtual int PostProcessTone(BYTE* /*image*/, bool /*trueColour*/, const compression::ToneTarget& /*target*/,
                                const compression::CDebugDumps& /*dumps*/) {
        return 0;
    }
    // The fixed tone table a grey scan applies when its first image's format word asks for it:
    // true when the family has one and mapped the 8-bit `image` through it.
    virtual bool ApplyToneTable(BYTE* /*image*/) { return false; }
    // A wait for a document's magnetic line that ran out of time; nothing unless the family
    // traces its scanner's state then.
    virtual void MicrWaitTimedOut() {}
    // The device's recognition context; null when it has none.
    virtual OcrContext* OcrRecognition() = 0;
    // The virtual endorsements and the MICR completion the waits read.
    virtual compression::IDocumentWaitSource& WaitSource() = 0;
    // The maker's outside libraries the device bound; any entry point may be missing.
    virtual const COutsideLibraries& OutsideLibraries() const = 0;
    // The scanner's serial number text, which the outside libraries log with.
    virtual const char* SerialNumber() const = 0;

    // An exception that does not stop the run.
    virtual void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) = 0;

protected:
    ~ICompressionDevice() = default;
};
