// The device's parameter records under their one lock.
#include "quirn/device/DeviceParameterSet.h"

CDeviceParameterSet::CDeviceParameterSet() {
    const _DeviceParameters defaults = DefaultDeviceParameters();
    current_.Set(defaults);
    for (uint32_t type : {kDocTypeCheque, kDocTypeCard}) {
        records_[type] = defaults;
        rows_[type] = StoreDocTypeRow(defaults);
    }
}

void CDeviceParameterSet::Hold::Select(uint32_t docType) {
    set_.current_.Set(set_.records_[docType]);
    set_.currentProcessing_ = set_.processing_[docType];
    set_.currentProcessingFlags_ = set_.processingFlags_[docType];
}

_DeviceParameters CDeviceParameterSet::DocTypeRecord(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return docType < kDocTypes ? records_[docType] : _DeviceParameters{};
}

DocTypeRow CDeviceParameterSet::DocTypeParameters(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return docType < kDocTypes ? rows_[docType] : DocTypeRow{};
}

ProcessingSettings CDeviceParameterSet::CurrentProcessing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentProcessing_;
}

uint32_t CDeviceParameterSet::CurrentProcessingFlags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentProcessingFlags_;
}

ProcessingSettings CDeviceParameterSet::DocTypeProcessing(uint32_t docType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return processing_[docType < kDocTypes ? docType : 0];
}

PrinterSwitches CDeviceParameterSet::Printer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return printer_;
}

void CDeviceParameterSet::SetImageAdjustment(int contrast, int brightness, int front) {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t* side = imageAdjustment_[front ? 0 : 1];
    side[0] = contrast;
    side[1] = brightness;
}

std::array<int32_t, 2> CDeviceParameterSet::ImageAdjustment(int front) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t* side = imageAdjustment_[front ? 0 : 1];
    return {side[0], side[1]};
}
