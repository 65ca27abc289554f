// The engine's side of the record layouts.
#include "RecordLayouts.h"
#include "common/DeviceParameters.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"

namespace sorvel::test {

std::vector<FieldPlace> EngineRecordLayouts() {
    return {
        SORVEL_SHARED_FIELDS(SORVEL_FIELD_PLACE){
            "sizes", sizeof(_DeviceParameters) * 1000000 + sizeof(_AParameter) * 1000 + sizeof(_ImagesStruct)},
        {"side", offsetof(_ImagesStruct, reserved)},
        {"entries", kImageSlots * 100 + kSnippetSlots},
        {"events", kHostNewDocument * 1000000 + kHostImages * 10000 + kHostDocCompleted * 100 + kHostImageForDecision},
        {"feeding", kDeviceStateFeeding}};
}

}  // namespace sorvel::test
