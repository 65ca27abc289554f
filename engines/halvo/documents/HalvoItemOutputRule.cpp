// The Halvo rule of a document's item output.
#include "halvo/documents/HalvoItemOutputRule.h"

#include "device/DocTypeParameters.h"
#include "halvo/documents/HalvoDocProcessing.h"

namespace halvo {

DocumentPocketsDevice::ItemOutputSteps DueItemOutputSteps(const DocumentRecord& r) {
    const bool card = r.docType == kDocTypeCard;
    const HalvoDocumentPart* part = r.family.As<HalvoDocumentPart>();
    const auto opticalSnippetsIn = [&](int side) {
        return !part || part->ocrSnippets[side] == 0 || r.snippetsComplete[side];
    };
    const bool snippets = opticalSnippetsIn(0) && (card || opticalSnippetsIn(1));
    // The front's decision images when it has them, else the rear's; a card has none to wait for.
    bool images = true;
    const int decisionSide = r.decisionWanted[0] ? 0 : r.decisionWanted[1] ? 1 : -1;
    if (!card && decisionSide >= 0)
        images = r.decisionSent[decisionSide] && (r.messageSent[kHostImages] || r.messageSent[kHostImageForDecision]);
    const bool micr = !r.micrRequested || (r.micrCompleted && r.messageSent[kHostMicrAvailable]);
    DocumentPocketsDevice::ItemOutputSteps steps;
    steps.itemOutput = micr && snippets && images;
    steps.downstreamOptions = steps.itemOutput && r.messageSent[kHostNewDocument] && (card || r.length != 0);
    return steps;
}

}  // namespace halvo
