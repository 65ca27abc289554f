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
    imageAdjustments_.Set(contrast, brightness, front);
}

std::array<int32_t, 2> CDeviceParameterSet::ImageAdjustment(int front) const { return imageAdjustments_.Of(front); }
