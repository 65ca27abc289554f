// The Halvo device's access to its scanner's flash: the flash commands, a whole image written
// and programmed with the PROM status waited for, the whole image read with its checksum and
// upgrade-test pages checked for the log, and the dumps of what went to and came from the
// scanner when flash dumping is on ("MS_FLASH_WRITE_%04d.bin", "MS_FLASH_READ_%04d.bin", and
// the partitions of a connection's image, "%04u_<partition>.bin", in the current folder).
#pragma once

#include <cstdint>
#include <span>

#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/HalvoCommands.h"

class CFlashUtils;

namespace halvo {

// What the flash access reads of its device.
class FlashAccessOwner {
public:
    // 0: the full image of 0x108000 bytes; 1: the second board variant's megabyte.
    virtual uint32_t DeviceVariant() const = 0;
    // The SaveFlash setting.
    virtual bool SaveFlash() const = 0;
    // Whether the scanner is told to reload its flash parameters after a programming.
    virtual bool ReloadAfterProgramming() const { return true; }

protected:
    ~FlashAccessOwner() = default;
};

class CHalvoFlashAccess {
public:
    // The PROM status is polled every 250 ms; 11 unreadable polls in a row, or a scanner still
    // busy (or answering a wrong status) after kMaxPromPolls polls, end the wait as a failure.
    static constexpr uint32_t kPromPollMs = 250;
    static constexpr uint32_t kMaxPromPolls = 480;

    CHalvoFlashAccess(CHalvoCommands& commands, FlashAccessOwner& owner) : commands_(commands), owner_(owner) {}
    CHalvoFlashAccess(const CHalvoFlashAccess&) = delete;
    CHalvoFlashAccess& operator=(const CHalvoFlashAccess&) = delete;

    int FPGASendFlashCommand(uint32_t command, uint32_t value, uint32_t extra);
    // Whole pages for variant 0, exactly the megabyte for variant 1, `size` bytes otherwise,
    // announced as (size + 527) / 528 pages.
    int FlashSendData(const uint8_t* data, uint32_t size);
    // Sends the image, has it programmed (with the boot partition or without), waits for the
    // end of programming and, where the owner says so, has the scanner reload its flash
    // parameters.
    int FPGAWriteFlash(const uint8_t* data, uint32_t size, int withBoot);
    // `*size` bytes of the flash from page `firstPage` on into `buffer` (variant 0 announces the
    // whole pages of `*size`); the checks of a variant-0 image read from page 0, laid out by
    // `places`, only log.
    int FPGAReadFlash(uint8_t* buffer, uint32_t* size, uint16_t firstPage = 0, const FlashPlaces& places = {});
    int ReadPromStatus(uint8_t* status);
    int FlashWaitForProgrammingEnd();
    // The `partitions` of both images in their order, each over the reference's size; at the
    // first difference the two partitions are dumped when flash dumping is on
    // ("PartitionUpdate%02u.bin" the reference's, "PartitionOnBoard%02u.bin" the read one's)
    // and the result is 0; a partition that either image does not hold whole is a difference.
    int ComparePartitions(const CFlashUtils& readBack, const CFlashUtils& reference,
                          std::span<const uint32_t> partitions);
    // The partition dumps of an image read at a connection, when flash dumping is on, each
    // part under its name; the dump counter moves on either way.
    void DumpPartitions(CFlashUtils& image, bool read, std::span<const PartitionDump> parts);

private:
    uint32_t Tag() const { return commands_.Owner().LogSerial(); }
    void CheckReadImage(const uint8_t* image, uint32_t size, const FlashPlaces& places);

    CHalvoCommands& commands_;
    FlashAccessOwner& owner_;
};

}  // namespace halvo
