// Sizes, offsets and codes of the records hosts receive, as one side of the code base defines
// them, in one order: the public header's (record_layout_test.cpp) and the engine's
// (record_layout_engine.cpp). The fields both sides name alike are listed once here, and each
// side adds those it names its own way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// X(record, field): the fields of the records both sides name alike.
// clang-format off
#define SORVEL_SHARED_FIELDS(X)                                                                     \
    X(_DeviceParameters, MicrEnable) X(_DeviceParameters, MicrFont) X(_DeviceParameters, MicrRejectSymbol) \
    X(_DeviceParameters, ImgF1) X(_DeviceParameters, ImgF2) X(_DeviceParameters, ImgR1)              \
    X(_DeviceParameters, ImgR2) X(_DeviceParameters, ImgR2.Comp) X(_DeviceParameters, Snippets)      \
    X(_DeviceParameters, Snippets[9].mm) X(_DeviceParameters, PrtEnable) X(_DeviceParameters, OneDoc) \
    X(_DeviceParameters, FeedingMode) X(_AParameter, actual) X(_AParameter, maximum)                \
    X(_ImagesStruct, documentId) X(_ImagesStruct, table) X(ImageEntry, buffer) X(ImageEntry, size)
// clang-format on

#define SORVEL_FIELD_PLACE(record, field) {#record "." #field, offsetof(record, field)},

namespace sorvel::test {

struct FieldPlace {
    std::string name;
    size_t place;
};

std::vector<FieldPlace> PublicRecordLayouts();
std::vector<FieldPlace> EngineRecordLayouts();

}  // namespace sorvel::test
