// The page-scanner engine's device-error texts.
#include "page/entry/PageErrorTexts.h"

#include "entry/ErrorTexts.h"

namespace page {

namespace {

constexpr ErrorText kDeviceErrors[] = {
    {0, "Device Error: None"},
    {1, "Device Error: Unknown Sorter Error"},
    {2, "Device Error: USB Communication Failure"},
    {3, "Device Error: USB Receive CRC Failure"},
    {4, "Device Error: Wait Document Feed Done Timeout"},
    {5, "Device Error: Wait Last Document Pocketed Timeout"},
    {6, "Device Error: Read Sorter Status Failure"},
    {7,
     "Device Error: Sorter Error Pending - Photocells Callibration Failure, Jam Document or Auto Feeder "
     "Unrecoverable Error"},
    {8, "Device Error: Communication Failure Reported By Sorter"},
    {9, "Device Error: Feed Failure"},
    {10, "Device Error: Full Pocket"},
    {11, "Device Error: Paper Track is open"},
    {12, "Device Error: Failure Reading Last Document Pocketed ID"},
    {13, "Device Error: Feed Document Failure"},
    {14, "Device Error: Feeding Command Failure Due to a Document in the Track"},
    {15, "Device Error: Set Pocket Failure"},
    {16, "Device Error: Gate Last Document ID Failure"},
    {17, "Device Error: Failure Reading MICR Waveform Size"},
    {18, "Device Error: Read MICR Waveform Chunk Failure"},
    {19, "Device Error: Different Returned MICR Size"},
    {20, "Device Error: MICR Buffer Overflow"},
    {21, "Device Error: MICR failure"},
    {22, "Device Error: Acquisition Error"},
    {23, "Device Error: Compression Error"},
    {24, "Device Error: Read Sorter Error Failure"},
    {25, "Device Error: Failure Creating Compensation Tables"},
    {27, "Device Error: Not enabled device "},
    {28, "Device Error: Failure loading OCR engine"},
    {29, "Device Error: USB connection timeout"},
    {30, "Device Error: Feeder Empty"},
    {31, "Device Error: Failed Free Track"},
    {32, "Device Error: Software overload"},
    {33, "Device Error: Standby"},
    {34, "Device Error: Not compatible firmware"},
    {35, "Device Error: Invalid Send Printer sequence"},
    {37, "Device Error: Wrong device parameters"},
    {38, "The feeder has reached docs limitation"},
    {39, "The device is waiting for feeder empty because has reached docs limitation"},
    {40, "The feeder limit is reset"},
    {42, "The scanners are not calibrated"},
    {51, "Ultrasonic DFD Self-Test failed"},
    {52, "EnableFranking call missing"},
    {53, "Franking failed"},
    {54, "Wrong extended parameters"},
};

}  // namespace

const char* DeviceErrorText(uint32_t code) { return TextOf(kDeviceErrors, code, "Invalid Device Error"); }

}  // namespace page
