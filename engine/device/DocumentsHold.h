// Holds a device's document-list mutex for a scope.
#pragma once

#include "device/SorterDevice.h"

class DocumentsHold {
public:
    explicit DocumentsHold(CSorterDevice& device) : device_(device) { device_.WaitForThreadMutex(); }
    ~DocumentsHold() { device_.ReleaseThreadMutex(); }
    DocumentsHold(const DocumentsHold&) = delete;
    DocumentsHold& operator=(const DocumentsHold&) = delete;

private:
    CSorterDevice& device_;
};
