// The engine's side of the record layouts.
#include "RecordLayouts.h"
#include "common/DeviceParameters.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"

namespace sorvel::test {

std::vector<FieldPlace> EngineRecordLayouts() {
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
        {"side", offsetof(_ImagesStruct, reserved)},
        {"ImageEntry", sizeof(ImageEntry)},
        {"buffer", offsetof(ImageEntry, buffer)},
        {"size", offsetof(ImageEntry, size)},
        {"images", kImageSlots},
        {"snippets", kSnippetSlots},
        {"new document", kHostNewDocument},
        {"images event", kHostImages},
        {"completed", kHostDocCompleted},
        {"image for decision", kHostImageForDecision},
        {"feeding", kDeviceStateFeeding},
    };
}

}  // namespace sorvel::test
