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
    return {
        {"_DeviceParameters", sizeof(_DeviceParameters)},
        {"MicrEnable", offsetof(_DeviceParameters, MicrEnable)},
        {"MicrFont", offsetof(_DeviceParameters, MicrFont)},
        {"MicrRejectSymbol", offsetof(_DeviceParameters, MicrRejectSymbol)},
        {"ImgF1", offsetof(_DeviceParameters, ImgF1)},
        {"ImgF2", offsetof(_DeviceParameters, ImgF2)},
        {"ImgR1", offsetof(_DeviceParameters, ImgR1)},
        {"ImgR2", offsetof(_DeviceParameters, ImgR2)},
        {"ImgR2.Comp", offsetof(_DeviceParameters, ImgR2.Comp)},
        {"Snippets", offsetof(_DeviceParameters, Snippets)},
        {"Snippets[9].mm", offsetof(_DeviceParameters, Snippets[9].mm)},
        {"PrtEnable", offsetof(_DeviceParameters, PrtEnable)},
        {"OneDoc", offsetof(_DeviceParameters, OneDoc)},
        {"FeedingMode", offsetof(_DeviceParameters, FeedingMode)},
        {"_AParameter", sizeof(_AParameter)},
        {"actual", offsetof(_AParameter, actual)},
        {"maximum", offsetof(_AParameter, maximum)},
        {"_ImagesStruct", sizeof(_ImagesStruct)},
        {"documentId", offsetof(_ImagesStruct, documentId)},
        {"table", offsetof(_ImagesStruct, table)},
        {"side", offsetof(_ImagesStruct, side)},
        {"ImageEntry", sizeof(ImageEntry)},
        {"buffer", offsetof(ImageEntry, buffer)},
        {"size", offsetof(ImageEntry, size)},
        {"images", SORVEL_IMAGE_ENTRIES},
        {"snippets", SORVEL_SNIPPET_ENTRIES},
        {"new document", DeviceEventNewDocument},
        {"images event", DeviceEventImages},
        {"completed", DeviceEventDocCompleted},
        {"image for decision", DeviceEventImageForDecision},
        {"feeding", DeviceStateFeeding},
    };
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
