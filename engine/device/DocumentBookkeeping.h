// What a device keeps of the documents in flight between the feeder and the host: the table of
// their records, their ends, their images, pockets, progress marks and code lines, and their
// image-quality checks. The worker threads work on these parts directly; the device answers
// only what the parts ask of the scanner and the run.
#pragma once

#include "device/DocumentCodelines.h"
#include "device/DocumentImages.h"
#include "device/DocumentPockets.h"
#include "device/DocumentProgress.h"
#include "device/DocumentTable.h"
#include "device/ImageQualityChecks.h"
#include "pipeline/DocumentEnds.h"

// What the parts of the bookkeeping ask of their device, together.
class DocumentBookkeepingDevice : public DocumentImagesDevice,
                                  public DocumentPocketsDevice,
                                  public DocumentProgressDevice,
                                  public DocumentCodelinesDevice,
                                  public ImageQualityDevice {
protected:
    ~DocumentBookkeepingDevice() = default;
};

class CDocumentBookkeeping {
public:
    CDocumentBookkeeping(CRecognitionBindings& recognition, DocumentBookkeepingDevice& device)
        : images_(table_, device),
          pockets_(table_, device),
          progress_(table_, device),
          codelines_(table_, device),
          imageQuality_(table_, recognition, device) {}
    CDocumentBookkeeping(const CDocumentBookkeeping&) = delete;
    CDocumentBookkeeping& operator=(const CDocumentBookkeeping&) = delete;

    CDocumentTable& Table() { return table_; }
    CDocumentEnds& Ends() { return ends_; }
    const CDocumentEnds& Ends() const { return ends_; }
    CDocumentImages& Images() { return images_; }
    CDocumentPockets& Pockets() { return pockets_; }
    CDocumentProgress& Progress() { return progress_; }
    const CDocumentProgress& Progress() const { return progress_; }
    CDocumentCodelines& Codelines() { return codelines_; }
    CImageQualityChecks& ImageQuality() { return imageQuality_; }

private:
    CDocumentTable table_;
    CDocumentEnds ends_;
    CDocumentImages images_;
    CDocumentPockets pockets_;
    CDocumentProgress progress_;
    CDocumentCodelines codelines_;
    CImageQualityChecks imageQuality_;
};
