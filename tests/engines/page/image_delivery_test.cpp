// When a document's images go to the host: a table of documents, each with its images arriving
// in an order, and the arrival that raises the image-for-decision event and the images event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ImageDelivery.h"
#include "device/ImageFormatRules.h"
#include "page/images/ImageDelivery.h"

namespace sorvel::test {
namespace {

constexpr DWORD kJpeg = 2;

struct Arrival {
    bool front;
    bool franked;
};
constexpr Arrival kFront{true, false}, kFrankedFront{true, true}, kRear{false, false};

struct DeliveryCase {
    const char* name;
    DWORD formats[4];  // front 1, front 2, rear 1, rear 2
    std::vector<Arrival> arrivals;
    int decisionAt;  // the arrival (from 1) that raises the decision event; 0 none
    int imagesAt;
};

TEST(PageImageDelivery, EachEventComesOnceWithTheArrivalThatCompletesIt) {
    const DWORD decision = kJpeg | kImageDecision;
    const DWORD franked = kJpeg | kImageFranked;
    const DeliveryCase cases[] = {
        {"two images a side, fronts first", {kJpeg, 1, kJpeg, 1}, {kFront, kFront, kRear, kRear}, 0, 4},
        {"two images a side, rears first", {kJpeg, 1, kJpeg, 1}, {kRear, kRear, kFront, kFront}, 0, 4},
        {"two images a side, sides in turn", {kJpeg, 1, kJpeg, 1}, {kRear, kFront, kRear, kFront}, 0, 4},
        {"a front decision", {decision, 0, kJpeg, 0}, {kRear, kFront}, 2, 2},
        {"a franked front decision image first",
         {decision | kImageFranked, 1, kJpeg, 0},
         {kFrankedFront, kRear, kFront},
         3,
         3},
        {"a franked front decision image last",
         {decision | kImageFranked, 1, kJpeg, 0},
         {kFront, kRear, kFrankedFront},
         1,
         3},
        {"a rear decision, no franked front", {kJpeg, 0, decision, 1}, {kRear, kRear, kFront}, 0, 3},
        {"a rear decision with a franked front", {franked, 0, decision, 1}, {kRear, kRear, kFrankedFront}, 2, 3},
        {"decision flags on both sides: the rear decides", {decision, 0, decision, 0}, {kFront, kRear}, 0, 2},
        {"front images only", {kJpeg, 1, 0, 0}, {kFront, kFront}, 0, 2},
        // An image past those expected raises nothing again.
        {"one image too many", {decision, 0, kJpeg, 0}, {kFront, kRear, kRear, kFront}, 1, 2},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        _DeviceParameters r{};
        ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
        for (int i = 0; i < 4; ++i) images[i]->Format = c.formats[i];
        DocumentRecord document;
        page::PlanImageDelivery(r, document);
        int decisionAt = 0, imagesAt = 0, decisions = 0, imagesEvents = 0;
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            const ImageDeliveryEvents e = CountDeliveredImage(document, c.arrivals[i].front, c.arrivals[i].franked);
            if (e.forDecision && ++decisions == 1) decisionAt = int(i) + 1;
            if (e.images && ++imagesEvents == 1) imagesAt = int(i) + 1;
        }
        EXPECT_EQ(decisionAt, c.decisionAt);
        EXPECT_EQ(imagesAt, c.imagesAt);
        EXPECT_LE(decisions, 1);
        EXPECT_EQ(imagesEvents, 1);
    }
}

TEST(PageImageDelivery, ThePlanOfARecord) {
    _DeviceParameters r{};
    r.ImgF1.Format = kJpeg | kImageDecision | kImageFranked;
    r.ImgF2.Format = 1;
    r.ImgR1.Format = kJpeg;
    DocumentRecord d;
    page::PlanImageDelivery(r, d);
    EXPECT_EQ(d.imagesExpected[0], 2u);
    EXPECT_EQ(d.imagesExpected[1], 1u);
    EXPECT_TRUE(d.decisionWanted[0]);
    EXPECT_FALSE(d.decisionWanted[1]);
    EXPECT_TRUE(d.frankedFront);
    EXPECT_EQ(d.decisionNeeded, 1u);
    r.ImgR2.Format = 1 | kImageDecision;
    page::PlanImageDelivery(r, d);
    EXPECT_FALSE(d.decisionWanted[0]);
    EXPECT_TRUE(d.decisionWanted[1]);
    EXPECT_EQ(d.decisionNeeded, 2u);
}

}  // namespace
}  // namespace sorvel::test
