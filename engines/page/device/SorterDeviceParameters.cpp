// The page-scanner device's parameters per document type: what their checks know of the
// scanner, the templates and operations flags of a run's start, and the type of each document.
#include "common/EventLogger.h"
#include "device/DocTypeParameters.h"
#include "page/device/SorterDevice.h"
#include "page/family/EngineRow.h"
#include "page/params/DocTypeTemplates.h"
#include "settings/RegistryParams.h"

namespace page {

namespace {

// The printer head that prints in qualities 1 and 2.
constexpr uint32_t kQualityHeadType = 1;
// Each run start sends operations flags for these types, in this order; a type not listed gets
// none from SetDocTypesProcessing.
constexpr uint32_t kRunTypes[] = {kDocTypeCheque, kDocTypeCard, kDocTypePage};

}  // namespace

// Gathers what the parameter checks need into one value, built afresh at each call from the device
// facts, the manufacturing record, the engine row and the registry. Changes to those sources after
// the call don't reach a value already returned.
page::ParameterFacts CSorterDevice::PageFacts() const {
    const halvo::ParameterFacts branch = DeviceFacts();
    const DeviceDescription description = Description();
    page::ParameterFacts facts;
    // Until a connection tells the host's speed the checks take a high-speed host.
    if (MaxPacketSize()) facts.maxPacketSize = MaxPacketSize();
    facts.sensor = halvo::CisSensor{description.cisG, description.cisGIr, description.cisRgbIr};
    facts.printerPresent = branch.printerPresent;
    // The head type counts only when a printer is present, so a type 1 head in the record of a
    // scanner without a printer does not allow the qualities.
    facts.qualityPrinter = branch.printerPresent && branch.printHeadType == kQualityHeadType;
    facts.mechanicalReversibility = description.mechanicalReversibility != 0;
    facts.pockets = MaxPocket();
    facts.ocrLibraries = branch.MicrOcrAvailable() ? 1 : 0;
    facts.fontOverride = fontOverride_;
    facts.cardsWithoutMicrOrPrinting = Row().cardsWithoutMicrOrPrinting;
    facts.typeOcrRefusal = Row().typeOcrRefusal;
    // Without registry parameters both snippet resolutions keep the defaults of ParameterFacts.
    if (const RegistryParams* p = Services().params) {
        facts.snippetFrontResolution = p->SnippetFrontResolution;
        facts.snippetRearResolution = p->SnippetRearResolution;
    }
    return facts;
}

// The templates are rebuilt first because the flags of each type are derived from its template. A
// failed send is only logged, and the remaining types are still sent; the caller gets no result.
void CSorterDevice::SetDocTypesProcessing() {
    parameters_.SetDocTypesProcessing();
    for (uint32_t type : kRunTypes) {
        const DocTypeTemplate t = parameters_.DocTypeProcessing(type);
        const OperationsFlagsRequest q = OperationsFlags(type, &t, 1, 1, 1);
        if (!Commands().SendOperationsFlagsWord(q.flags, q.docTypeCode))
            LOG_LINE(LogSerial(), LOG_ERROR, "-SendOperationsFlags(type %u) failed", type);
    }
}

bool CSorterDevice::SelectDocumentType(uint32_t docType) { return parameters_.SelectDocTypeParameters(docType) != 0; }

// Translates a document's processing into the form SendOperationsFlags takes. Null processing is
// passed on as a null document rather than refused. Three of the facts come from bits of the
// flags, while the front side's acquisition and output come from the settings, so both parts must
// be up to date.
int CSorterDevice::SendRunOperationsFlags(const halvo::DocProcessing* processing, uint32_t first, uint32_t second,
                                          uint32_t third) {
    if (!processing) return PageDiagnostics().SendOperationsFlags(nullptr, first, second, third);
    const ProcessingSettings& s = processing->settings;
    OperationsDocument document;
    document.magneticReading = (processing->flags & halvo::kDocMicr) != 0;
    document.frontAcquired = s.frontFirstPass;
    document.rearAcquired = (processing->flags & halvo::kDocRear) != 0;
    document.frontOutput = s.frankingImages;
    document.endorsement = (processing->flags & halvo::kDocPrinting) != 0;
    return PageDiagnostics().SendOperationsFlags(&document, first, second, third);
}

}  // namespace page
