// The simulated Halvo scanner's state: its status and identity, its scanner memory, the
// settings and tests the host sent it, its FPGA serial channel, its magnetic capture and its
// link. Tests read and set it through ScannerModel::Inspect.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "halvo/sim/HalvoCalibrationSensor.h"
#include "halvo/sim/HalvoFlashMemory.h"
#include "halvo/sim/HalvoPrinterModel.h"
#include "halvo/sim/HalvoFeeding.h"
#include "sim/FamilySimulator.h"

namespace sim {

// One link frame the scanner took: its type, code, length byte and payload.
struct LinkFrameRecord {
    uint8_t type;
    uint16_t code;
    uint8_t lengthByte;
    std::vector<uint8_t> payload;
};

// The link: what its queries answer, what its commands did and the reply waiting for request 20.
struct HalvoLinkState {
    std::vector<LinkFrameRecord> frames;  // every frame taken, in order
    uint32_t refusedFrames = 0;           // frames stalled for their framing, CRC or fields
    std::vector<uint8_t> reply;           // the reply frame of the last query, until it is read
    uint32_t damagedReplies = 0;          // replies still to go out with a damaged CRC (line noise)
    uint32_t dataId = 0;
    uint8_t dataStatus = 0;
    uint32_t newDocumentId = 0;
    uint16_t newDocumentInformation = 0;
    uint32_t inPocketId = 0;
    uint32_t jamDocuments = 0;
    std::array<uint8_t, 8> moduleInfo{};  // by module index; others answer 0
    std::array<uint8_t, 5> actuatorsOn{};
    std::array<uint8_t, 3> actuatorDirections{};
    uint32_t switchAligns = 0;
};

struct SORVEL_EXPORT HalvoScannerState : CommonState {
    uint32_t statusWord = 0;   // 24 bits; 32 on a scanner of the branch whose word has 4 bytes
    uint32_t statusBytes = 3;  // the length of the word request 34 reads
    uint32_t pageBit = 0;      // the status bit that tells a fed full page (0: none)
    // Post-acquisition code 0 sends the paused document through its image sensors again, which
    // take the sides of a second pass (the page scanner); else on to a second pause as it is.
    bool secondPass = false;
    // The numbers of the sensors a jam's details name.
    struct JamSensors {
        uint8_t feed = 0, track1 = 1, track2 = 2, rigidFeed = 4, rigidTrack = 4, page = 0;
    } jamSensors;
    // Request 96 names a document type by its code (wIndex 0 to 3) and may carry bit 7, printing
    // off: the branch's page scanner. The flags each code was given last.
    bool documentTypeOperations = false;
    std::array<uint16_t, 4> operationsFlags{};
    // The photocell word (request 35) of photocellBytes, little-endian: the bits planted here
    // beside those of the track, whose sensor after the image sensors shows at exitPhotocell.
    uint16_t photocells = 0;
    uint32_t photocellBytes = 1;
    uint16_t exitPhotocell = 1u << 4;
    uint32_t statusReads = 0;
    // Identity: the firmware version word (request 223) and its text (request 225) of the
    // installed firmware. While bootLoaderStarts is not 0 the board runs its boot loader
    // instead, and request 223 answers bootLoaderVersion (top byte 0x01); each reboot uses one
    // of those starts, so 1 is a scanner whose next reboot starts its firmware.
    uint32_t firmwareVersion = 0;
    std::string firmwareText;
    uint32_t bootLoaderStarts = 0;
    uint32_t bootLoaderVersion = 0x01000203;
    uint32_t reboots = 0;
    // The family of the firmware images its boot loader starts (halvo/sim/HalvoFlashMaker.h),
    // and the text a started firmware's version is told with.
    uint32_t imageFamily = 0;
    const char* firmwareTextPrefix = "HV-APP";
    // Its flash blocks: the manufacturing block (serial number first), which request 210 and
    // the 528 bytes after it on the bulk OUT pipe replace, and the historical block.
    std::vector<uint8_t> manufacturing;
    std::vector<uint8_t> historical;
    std::array<uint32_t, 3> historicalResets{};  // request 209, by counter group
    bool receivingManufacturing = false;
    std::vector<uint8_t> manufacturingWrite;
    // The whole flash (the firmware it starts at a restart) and its programming.
    HalvoFlashMemory flash;
    // Its sensors' dark captures and its compensation tables.
    HalvoCalibrationSensor calibration;
    uint8_t fpgaStatus = 1;       // what request 25 answers
    uint16_t fpgaCheckWord = 0;   // the last check word it was asked with
    std::vector<uint8_t> eeprom;  // request 33 and 34
    uint32_t protectedEepromBytes = 8;
    // The last data of each request that only sets something (LEDs, gains, offsets, the
    // configuration record, resolutions, compression, colours, pause, test data ...), by request.
    std::map<uint8_t, std::vector<uint8_t>> settings;
    std::map<uint8_t, uint16_t> settingValues;  // the last wValue of each such request
    std::map<uint8_t, uint32_t> actions;        // requests without data acted on, by request
    std::vector<uint8_t> fpgaProgramming;       // every FPGA programming byte received
    std::vector<uint8_t> fpgaSerialWritten;     // every byte sent on the FPGA serial channel
    std::deque<uint8_t> fpgaSerialPending;      // bytes waiting for the host on that channel
    uint8_t doubleFeedResult = 0;
    std::vector<uint8_t> ultrasoundResult = std::vector<uint8_t>(16, 0);
    std::array<uint8_t, 4> printerStatus{};
    uint32_t headTemperature = 25;
    std::vector<uint8_t> magCardData;
    // What a scanner built on the branch for another family answers differently: its photocell
    // DAC count, the CIS test record's lengths, the highest operations-flags value and
    // post-acquisition code, and the length of its CIS values.
    struct Variant {
        uint32_t photocellDacs = 5;
        uint32_t cisTestMinBytes = 16;
        uint32_t cisTestMaxBytes = 16;
        uint16_t maxOperationsFlags = 0x7F;
        uint8_t maxPostAcquisitionCode = 4;
        uint32_t cisValuesBytes = 18;
        // How a side's image goes (request 39, selectors 1 and 2): the size of its blocks,
        // whether a slice of a side still being taken leaves the last block asked for empty (the
        // host asks one more than it wants), the selector's more-data bit, and the lines its
        // sensor sends of a side.
        uint32_t imageBlockBytes = 8192;
        bool spareImageBlock = true;
        uint16_t moreDataBit = 0x200;
        bool trueColourAt300 = true;  // a true-colour side is taken at 300 dpi, whatever was set
        HalvoSideStream (*makeSide)(const HalvoScannerState& state, std::shared_ptr<const Document> document,
                                    bool front) = nullptr;
        // The colour mode a numbered setting takes its sides in, from its scan colour code and
        // what else the scanner keeps of the setting; null: code 0 true colour, 1 infrared
        // grey, any other grey.
        int (*settingColourMode)(const HalvoScannerState& state, uint16_t setting, uint8_t scanColourCode) = nullptr;
    } variant;
    std::array<uint8_t, 8> photocellDacs{{128, 128, 128, 128, 128, 128, 128, 128}};
    uint32_t documentLength = 0;
    std::array<uint32_t, 4> sorterError{};
    std::array<uint8_t, 4> jamDetails{};
    std::array<uint8_t, 2> binarizationParams{};
    // The CIS values of request 80 (the first 18 bytes unless the variant's record is longer),
    // those of the other modes a scanner of the long record keeps (by wIndex), and how many
    // more reads find the sensor's own calibration still running.
    std::array<uint8_t, 22> cisValues{};
    std::map<uint16_t, std::array<uint8_t, 22>> cisModeValues;
    uint32_t cisRunningReads = 0;
    std::array<uint8_t, 22> motorStats{};
    std::vector<uint32_t> motorHistory;  // encoder samples of data selector 15
    // In use and in flash (kept across a reboot); the fourth, the feeder's, only with a feeder.
    std::array<std::array<uint8_t, 64>, 4> motorTables{};
    std::array<std::array<uint8_t, 64>, 4> storedMotorTables{};
    std::map<uint16_t, std::array<uint8_t, 64>> diagnosticBlocks;  // by wIndex
    std::array<uint16_t, 8> micrFifoSizes{};
    std::array<uint32_t, 3> ledToggles{};
    std::string firmwareLog;  // what request 89 announces and read selector 6 brings
    // The magnetic head's capture: 16-bit samples waiting for request 252 and the data read.
    std::vector<uint16_t> micrSamples;
    uint32_t micrCaptures = 0;
    HalvoLinkState link;
    HalvoPrinterState printer;
    HalvoFeedingState feeding;  // the track's documents in the scanner's status and reads
    // The automatic document feeder behind requests 190 and 191, when one is fitted: its last
    // command byte and parameter, the commands it took and when its answer to the last one
    // (the answer character) is ready (0 while none is asked).
    struct AutoFeeder {
        bool fitted = false;
        bool enabled = true;  // request 132 with wIndex 1
        uint8_t command = 0;
        uint8_t parameter = 0;
        uint32_t commands = 0;
        uint64_t answerAtMs = 0;
        uint8_t answer = 0;
    } adf;
    // A scanner that keeps numbered acquisition settings (the page scanner's ten passes):
    // requests 53 and 129 take the setting in wIndex, 53 takes 600 dpi; its compensation tables
    // are a stored set per resolution (request 98 after request 100 with wIndex 1, both with
    // wValue 0 for 600 dpi or 0x20 for 300 dpi) and a working set per setting (request 99).
    struct NumberedSettings {
        uint16_t count = 0;
        std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> records;  // by request and setting
        std::array<std::vector<uint8_t>, 2> storedSets;                        // 600 dpi, 300 dpi
        std::map<uint16_t, std::vector<uint8_t>> workingSets;                  // by setting
        int32_t reloadedValue = -1;  // wValue of the last request 100 with wIndex 1
        // The setting (0 the current one) whose set the bulk OUT pipe brings, -1 none; with
        // wValue bit 0x40 the set is programmed as the stored set of its resolution.
        int32_t receivingSetting = -1;
        bool receivingProgrammed = false;
    } numbered;

    void ClearTrackByHand() override { HalvoFeeding::ClearTrackByHand(*this); }
};

}  // namespace sim
