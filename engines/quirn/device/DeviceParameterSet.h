// The parameters in force and the document types' records: the record the worker threads read,
// the four types' records with their rows of single entries, each type's processing settings,
// those selected for the next document, the printer switches in force and the image
// adjustments. One lock covers them (the adjustments have their own); the
// checks that change a type's record in place do so through a Hold.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "common/DeviceParameters.h"
#include "device/ImageAdjustments.h"
#include "device/DocTypeParameters.h"
#include "device/SharedParameters.h"

class CDeviceParameterSet {
public:
    // The cheque and card types start with the default record, the page type and the fourth
    // type with empty rows.
    CDeviceParameterSet();
    CDeviceParameterSet(const CDeviceParameterSet&) = delete;
    CDeviceParameterSet& operator=(const CDeviceParameterSet&) = delete;

    // The set's lock for a scope, and its records. `docType` is below kDocTypes.
    class Hold {
    public:
        explicit Hold(CDeviceParameterSet& set) : set_(set), lock_(set.mutex_) {}
        _DeviceParameters& Record(uint32_t docType) { return set_.records_[docType]; }
        DocTypeRow& Row(uint32_t docType) { return set_.rows_[docType]; }
        ProcessingSettings& Processing(uint32_t docType) { return set_.processing_[docType]; }
        uint32_t& ProcessingFlags(uint32_t docType) { return set_.processingFlags_[docType]; }
        // The record the worker threads read from now on.
        void SetCurrent(const _DeviceParameters& record) { set_.current_.Set(record); }
        // The type's record and processing become those in force.
        void Select(uint32_t docType);
        void SetPrinter(const PrinterSwitches& printer) { set_.printer_ = printer; }

    private:
        CDeviceParameterSet& set_;
        std::lock_guard<std::mutex> lock_;
    };

    // A consistent copy of the record in force.
    _DeviceParameters Current() const { return current_.Get(); }
    const SharedParameters& CurrentRecord() const { return current_; }
    // A copy of a type's record or row; empty for a type out of range.
    _DeviceParameters DocTypeRecord(uint32_t docType) const;
    DocTypeRow DocTypeParameters(uint32_t docType) const;
    // The processing selected for the next document, and a type's (the cheque's out of range).
    ProcessingSettings CurrentProcessing() const;
    uint32_t CurrentProcessingFlags() const;
    ProcessingSettings DocTypeProcessing(uint32_t docType) const;
    PrinterSwitches Printer() const;

    // Contrast and brightness of the front or the rear image.
    void SetImageAdjustment(int contrast, int brightness, int front);
    std::array<int32_t, 2> ImageAdjustment(int front) const;

private:
    mutable std::mutex mutex_;
    SharedParameters current_;
    std::array<_DeviceParameters, kDocTypes> records_{};
    std::array<DocTypeRow, kDocTypes> rows_{};
    std::array<ProcessingSettings, kDocTypes> processing_{};
    std::array<uint32_t, kDocTypes> processingFlags_{};
    ProcessingSettings currentProcessing_;
    uint32_t currentProcessingFlags_ = 0;
    PrinterSwitches printer_;
    CImageAdjustments imageAdjustments_;
};
