// The Halvo engine's error-text tables.
#include "halvo/entry/HalvoErrorTexts.h"

#include "entry/ErrorTexts.h"

namespace halvo {

namespace {

constexpr ErrorText kApiErrors[] = {
    {0, "API Error: None"},
    {1, "API Error: Create Device Failure"},
    {2, "API Error: Bridge Thread Failure"},
    {3, "API Error: Polling Thread Failure"},
    {4, "API Error: Compression Thread Failure"},
    {5, "API Error: Generic OCR error"},
    {6, "API Error: The OCR font is not available"},
    {7, "API Error: Buffers Allocation Failure"},
    {8, "API Error: No USB Port Available"},
    {9, "API Error: LOG Failure"},
    {10, "API Error: Invalid Device ID"},
    {11, "API Error: Invalid Device Object"},
    {12, "API Error: Invalid Parameters"},
    {13, "API Error: Invalid function call in this state"},
    {14, "API Error: Device Object Error"},
    {15, "API Error: USB Communication Failure"},
    {16, "API Error: FPGA Programming Failure"},
    {17, "API Error: E2PROM Write Failure"},
    {18, "API Error: E2PROM Read Failure"},
    {19, "API Error: Set Time LEDs Failure"},
    {20, "API Error: Set Gains Failure"},
    {21, "API Error: Set Offsets Failure"},
    {22, "API Error: Serial port error"},
    {23, "API Error: Send Command Through Serial Port"},
    {24, "API Error: Not available device"},
    {25, "API Error: Transfer Thread Failure"},
    {26, "API Error: Internal error"},
    {27, "API Error: IQA "},
    {28, "Unknown API Error"},
};

constexpr ErrorText kUsbErrors[] = {
    {0, "USB Error: None"},
    {1, "USB Error: Invalid Device name"},
    {2, "USB Error: Open Driver"},
    {3, "USB Error: Close Driver"},
    {4, "USB Error: Get Pipe Info"},
    {5, "USB Error: Get Device Descriptor"},
    {6, "USB Error: Device Io Control"},
    {7, "USB Error: Write Bulk Pipe"},
    {8, "USB Error: Read Bulk Pipe"},
    {9, "USB Error: Write Control Pipe"},
    {10, "USB Error: Read Control Pipe"},
    {11, "USB Error: Get Link State"},
    {12, "USB Error: Send Link Message"},
    {13, "USB Error: Receive Link Message"},
    {14, "USB Error: Program FPGA Failure"},
    {15, "USB Error: Check FPGA Programming Done Failure"},
    {16, "USB Error: Write E2PROM Failure"},
    {17, "USB Error: Read E2PROM Failure"},
    {18, "USB Error: Set Time LEDs Failure"},
    {19, "USB Error: Set Gains Failure"},
    {20, "USB Error: Set Offsets Failure"},
    {21, "USB Error: Write DMA Bulk Pipe"},
    {22, "USB Error: Read DMA Bulk Pipe - parameter"},
    {23, "USB Error: Read DMA Bulk Pipe - setup"},
    {24, "USB Error: Read DMA Bulk Pipe - phase1"},
    {25, "USB Error: Read DMA Bulk Pipe - phase2"},
    {26, "USB Error: Read DMA Bulk Pipe - clear"},
    {29, "USB Error: Set DPM Failure"},
    {30, "USB Error: Internal error"},
};

constexpr ErrorText kDeviceErrors[] = {
    {0, "Device Error: None"},
    {1, "Device Error: Unknown Sorter Error"},
    {2, "Device Error: USB Communication Failure"},
    {3, "Device Error: USB Receive CRC Failure"},
    {4, "Device Error: Wait Document Feed Done Timeout"},
    {5, "Device Error: Wait Last Document Pocketed Timeout"},
    {6, "Device Error: Read Sorter Status Failure"},
    {7, "Device Error: Sorter Error Pending - Photocells Callibration Failure or Jam Document"},
    {8, "Device Error: Communication Failure Reported By Sorter"},
    {9, "Device Error: Feed Failure"},
    {10, "Device Error: Full Pocket"},
    {11, "Device Error: Lid is closed"},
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

constexpr ErrorText kCommErrors[] = {
    {1, "ERR_CHECKSUM"}, {2, "ERR_UNKNOWN_CMD"}, {4, "ERR_DOC_ID"}, {5, "ERR_POCKET"},
    {6, "ERR_SOURCE"},   {7, "ERR_PREV_POCKET"}, {8, "ERR_PARAM"},
};

constexpr ErrorText kPeripheralErrors[] = {{1, "ERR_OPENED_COVER"}};

}  // namespace

const char* ApiErrorText(uint32_t code) { return TextOf(kApiErrors, code, nullptr); }
const char* UsbErrorText(uint32_t code) { return TextOf(kUsbErrors, code, "Invalid USB Error"); }
const char* DeviceErrorText(uint32_t code) { return TextOf(kDeviceErrors, code, "Invalid Device Error"); }
const char* GetCommErrorName(uint32_t code) { return TextOf(kCommErrors, code, "INVALID COMM ERR"); }
const char* GetPeripheralErrorName(uint32_t code) { return TextOf(kPeripheralErrors, code, "INVALID PERIPHERAL ERR"); }

}  // namespace halvo
