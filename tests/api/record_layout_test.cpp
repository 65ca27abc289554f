// The records of the public header against the engine's own: the same bytes in the same
// places, field by field. The two are written apart (the header compiles as C too), so that a
// change to one that the other misses is caught here.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "RecordLayouts.h"
#include "SorvelAPI.h"

namespace sorvel::test {

std::vector<FieldPlace> PublicRecordLayouts() {
    return {SORVEL_SHARED_FIELDS(SORVEL_FIELD_PLACE){
                "sizes", sizeof(_DeviceParameters) * 1000000 + sizeof(_AParameter) * 1000 + sizeof(_ImagesStruct)},
            {"side", offsetof(_ImagesStruct, side)},
            {"entries", SORVEL_IMAGE_ENTRIES * 100 + SORVEL_SNIPPET_ENTRIES},
            {"events", DeviceEventNewDocument * 1000000 + DeviceEventImages * 10000 + DeviceEventDocCompleted * 100 +
                           DeviceEventImageForDecision},
            {"feeding", DeviceStateFeeding}};
}

TEST(RecordLayouts, ThePublicHeadersRecordsAndCodesAreTheEngines) {
    const auto engine = EngineRecordLayouts();
    const auto header = PublicRecordLayouts();
    ASSERT_EQ(engine.size(), header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        EXPECT_EQ(header[i].name, engine[i].name);
        EXPECT_EQ(header[i].place, engine[i].place) << header[i].name;
    }
}

}  // namespace sorvel::test
