// The Halvo device's printer until the engine drives the scanner's ink-jet printer: every
// print operation of a run answers through the device's refusal of what a later step
// provides, and the head needs no care (the Halvo printer has no head to warm, clean or cap).
#pragma once

#include <cstdint>
#include <functional>

#include "print/FeedingPrinter.h"

namespace halvo {

class CHalvoPrinterStandIn final : public print::IFeedingPrinter, public print::IPrintHeadCare {
public:
    // `unavailable` refuses an operation by its name (its result is the operation's).
    using Refusal = std::function<int(const char* what)>;

    explicit CHalvoPrinterStandIn(Refusal unavailable) : unavailable_(std::move(unavailable)) {}

    // IFeedingPrinter: no cartridge, no areas, no job.
    int GetCartridgeInfo(int* valid, uint32_t* identifier) override;
    print::CartridgeInfo Cartridge() const override { return {}; }
    void ResetPrinterSequence(int) override {}
    int FormatPrintingBuffers() override { return unavailable_("FormatPrintingBuffers"); }
    bool FormatCommittedAreas() override { return unavailable_("FormatCommittedAreas") != 0; }
    uint32_t EnabledAreas() const override { return 0; }
    bool TakeDataReady() override { return false; }
    uint32_t AreasLeft() const override { return 0; }
    uint32_t SendSlotArea() const override { return 0; }
    void NextSendSlot() override {}
    print::JobSending SendNextJob(bool, uint32_t, uint32_t*) override;

    // IPrintHeadCare: nothing to care for.
    int EnableQvtWarming(int) override { return 0; }
    void OnPoll(uint32_t) override {}
    void OnDocumentFed() override {}
    void OnDocumentPrinted(bool, bool) override {}
    void OnConnect(uint32_t) override {}

private:
    Refusal unavailable_;
};

}  // namespace halvo
