// Request 96 of the page scanner as the simulated scanner receives it through the USB kit: a
// type's operations flags in wValue, its code in wIndex, no data stage; a stalled request is
// device error 2.
#include <gtest/gtest.h>

#include <array>

#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "engines/halvo/HalvoWireBus.h"
#include "page/params/DocTypeTemplates.h"
#include "page/sim/PageScanner.h"
#include "sim/FaultPlan.h"

namespace sorvel::test {
namespace {

class PageOperationsFlags : public HalvoWireTest {
protected:
    PageOperationsFlags() : HalvoWireTest(sim::kPageScanner) {}

    int Send(uint32_t docType, const page::DocTypeTemplate* t, uint32_t first, uint32_t second, uint32_t third) {
        const page::OperationsFlagsRequest q = page::OperationsFlags(docType, t, first, second, third);
        return commands_->SendOperationsFlagsWord(q.flags, q.docTypeCode);
    }
};

TEST_F(PageOperationsFlags, EachTypeGoesWithItsFlagsAndItsCode) {
    // A cheque read by MICR with a grey front and rear, a card with a franked front and the
    // printer on.
    _DeviceParameters cheque{}, card{};
    cheque.MicrEnable = 1;
    cheque.ImgF1 = ImageSpec{2, 0, 200, 256, 75};
    cheque.ImgR1 = ImageSpec{2, 0, 200, 256, 75};
    card.ImgF1 = ImageSpec{2 | kImageFranked, 0, 200, 256, 75};
    card.PrtEnable = 1;
    const page::DocTypeTemplate chequeTemplate = page::SetDocTypeProcessing(cheque, {}, 0);
    const page::DocTypeTemplate cardTemplate = page::SetDocTypeProcessing(card, {}, 0);
    struct Row {
        const char* name;
        uint32_t docType;
        const page::DocTypeTemplate* t;
        uint32_t first, second, third;
        SeenRequest seen;
    };
    const Row rows[] = {
        {"the cheque's template", kDocTypeCheque, &chequeTemplate, 1, 1, 1, {kVendorOut, 96, 0x0090, 1, 0}},
        {"the card's template", kDocTypeCard, &cardTemplate, 1, 1, 1, {kVendorOut, 96, 0x0007, 2, 0}},
        {"a page without a template, first flag 0", kDocTypePage, nullptr, 0, 1, 1, {kVendorOut, 96, 0x00B7, 3, 0}},
        {"the spare type, second and third flags 0",
         page::kDocTypeSpare,
         nullptr,
         1,
         0,
         0,
         {kVendorOut, 96, 0x00DF, 0, 0}},
    };
    TakeRequests();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send(row.docType, row.t, row.first, row.second, row.third), 1);
        ExpectSeen(TakeRequests(), {row.seen});
    }
    EXPECT_EQ(owner_->deviceError, 0u);
    // The scanner keeps the flags of each type by its code.
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& st) { return st.operationsFlags; }),
              (std::array<uint16_t, 4>{0xDF, 0x90, 0x07, 0xB7}));
}

TEST_F(PageOperationsFlags, AStalledRequestIsDeviceErrorTwo) {
    Model()->Faults().Add({sim::FaultTarget::ControlOut(96), sim::Fault{sim::FaultKind::Stall}, 0, 1});
    EXPECT_EQ(Send(kDocTypeCheque, nullptr, 1, 1, 1), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
    // The next one goes through.
    owner_->deviceError = 0;
    EXPECT_EQ(Send(kDocTypeCheque, nullptr, 1, 1, 1), 1);
    EXPECT_EQ(owner_->deviceError, 0u);
}

}  // namespace
}  // namespace sorvel::test
