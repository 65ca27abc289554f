// When a Halvo document is due its downstream options and its item output, from its record.
#include <gtest/gtest.h>

#include "device/DocTypeParameters.h"
#include "halvo/documents/HalvoDocProcessing.h"
#include "halvo/documents/HalvoItemOutputRule.h"

namespace {

using namespace halvo;

// A cheque with a magnetic code line and a front snippet for optical reading, everything in:
// the host has had its new-document and code-line events, its length is read, its snippets
// are done.
DocumentRecord ReadyCheque() {
    DocumentRecord r;
    r.id = 7;
    r.docType = kDocTypeCheque;
    r.length = 152;
    r.micrRequested = r.micrCompleted = true;
    r.messageSent[kHostNewDocument] = r.messageSent[kHostMicrAvailable] = true;
    HalvoDocumentPart part;
    part.snippets[0] = part.ocrSnippets[0] = 1;
    part.snippets[1] = 2;  // rear snippets without optical reading hold nothing
    r.family.Set(part.Clone());
    r.snippetsExpected[0] = r.snippetsExpected[1] = true;
    r.snippetsComplete[0] = true;
    return r;
}

TEST(HalvoItemOutputRule, EachConditionHoldsTheStepsItGuards) {
    const struct {
        const char* name;
        void (*change)(DocumentRecord&);
        bool options;
        bool itemOutput;
    } cases[] = {
        {"everything in", [](DocumentRecord&) {}, true, true},
        {"new document not yet delivered", [](DocumentRecord& r) { r.messageSent[kHostNewDocument] = false; }, false,
         true},
        {"length not read", [](DocumentRecord& r) { r.length = 0; }, false, true},
        {"code line not read", [](DocumentRecord& r) { r.micrCompleted = false; }, false, false},
        {"code line read, its event not delivered",
         [](DocumentRecord& r) { r.messageSent[kHostMicrAvailable] = false; }, false, false},
        {"no code line asked",
         [](DocumentRecord& r) {
             r.micrRequested = r.micrCompleted = false;
             r.messageSent[kHostMicrAvailable] = false;
         },
         true, true},
        {"optical front snippet not done", [](DocumentRecord& r) { r.snippetsComplete[0] = false; }, false, false},
        {"rear snippets without optical reading not done", [](DocumentRecord& r) { r.snippetsComplete[1] = false; },
         true, true},
        {"optical rear snippet not done",
         [](DocumentRecord& r) { r.family.As<HalvoDocumentPart>()->ocrSnippets[1] = 1; }, false, false},
        {"front decision not done",
         [](DocumentRecord& r) {
             r.decisionWanted[0] = true;
             r.messageSent[kHostImages] = true;
         },
         false, false},
        {"front decision done, neither images nor decision images delivered",
         [](DocumentRecord& r) { r.decisionWanted[0] = r.decisionSent[0] = true; }, false, false},
        {"front decision done, decision images delivered",
         [](DocumentRecord& r) {
             r.decisionWanted[0] = r.decisionSent[0] = true;
             r.messageSent[kHostImageForDecision] = true;
         },
         true, true},
        {"rear decision done, images delivered",
         [](DocumentRecord& r) {
             r.decisionWanted[1] = r.decisionSent[1] = true;
             r.messageSent[kHostImages] = true;
         },
         true, true},
        // The front's decision rules when both sides have the flag.
        {"front decision flag over a done rear decision",
         [](DocumentRecord& r) {
             r.decisionWanted[0] = r.decisionWanted[1] = r.decisionSent[1] = true;
             r.messageSent[kHostImages] = true;
         },
         false, false},
        // A card needs no length, no rear optical snippets and no decision images.
        {"card without length, rear optical snippet and decision",
         [](DocumentRecord& r) {
             r.docType = kDocTypeCard;
             r.length = 0;
             r.family.As<HalvoDocumentPart>()->ocrSnippets[1] = 1;
             r.decisionWanted[0] = true;
         },
         true, true},
        {"card with its front optical snippet not done",
         [](DocumentRecord& r) {
             r.docType = kDocTypeCard;
             r.snippetsComplete[0] = false;
         },
         false, false},
    };
    for (const auto& c : cases) {
        DocumentRecord r = ReadyCheque();
        c.change(r);
        const auto steps = DueItemOutputSteps(r);
        EXPECT_EQ(steps.downstreamOptions, c.options) << c.name;
        EXPECT_EQ(steps.itemOutput, c.itemOutput) << c.name;
    }
}

}  // namespace
