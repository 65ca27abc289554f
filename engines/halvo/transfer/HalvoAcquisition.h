// A Halvo scanner's acquired sides read into engine memory: the size of a data set (request
// 87), a whole side read in one bulk transfer, a true-colour side read in slices while the
// scanner still takes it, both turned from the scanner's inverted sensor lines into an upright
// 8-bit DIB, and the sizes of the scanner's own JPEG encoding (request 242). The sensor lines
// land first in the device's rotation region, reserved once (5 MB on a Halvo scanner) and
// committed per side; whatever the scanner claims, no more lines than the region and the
// caller's image hold are read or turned.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/wintypes.h"

class CHalvoCommands;
struct ImageBufferDescriptor;

class CHalvoAcquisition {
public:
    // A side's image for a service entry goes into the host's record, which holds 8 MB (the
    // DIB header, palette and rows).
    static constexpr uint32_t kServiceImageBytes = 0x800000;

    // The reply of request 87.
    struct ImageSize {
        uint32_t lineBytes = 0;    // PxL
        uint32_t validPixels = 0;  // VPxl (0: all of PxL)
        uint32_t lines = 0;        // Lns, the lines taken so far
        uint32_t format = 0;       // Fmt
    };
    // How a whole side's sensor lines (`lineBytes` each, `lineCount` of them, inverted) become
    // the image's rows, filling lineBytes rows of lineCount bytes; false when the lines cannot be
    // turned so.
    using LinesTurn = bool (*)(const BYTE* lines, BYTE* image, uint32_t lineBytes, uint32_t lineCount);
    // What a side's read needs of the device.
    struct SideSettings {
        uint32_t dpi = 200;            // the side's acquisition resolution
        bool saveNativeImage = false;  // the native and turned images also go to BMP files
        // The sensor's own turn of a whole side (the image is then the lines' length high);
        // null: RotateInvertGreyImage over the valid pixels of the size reply.
        LinesTurn turn = nullptr;
    };

    explicit CHalvoAcquisition(CHalvoCommands& commands) : commands_(commands) {}
    CHalvoAcquisition(const CHalvoAcquisition&) = delete;
    CHalvoAcquisition& operator=(const CHalvoAcquisition&) = delete;

    // The device's rotation region, `bytes` reserved (its owner keeps it; null: every side's
    // read fails).
    void SetRotationRegion(void* region, uint32_t bytes) {
        rotation_ = static_cast<BYTE*>(region);
        regionBytes_ = region ? bytes : 0;
    }
    // The region holds one side at a time: each read of this unit holds it while it commits,
    // fills and frees it, and so must a reader of the region outside it (a service entry's read
    // may come while the transfer thread reads a fed side).
    std::unique_lock<std::mutex> HoldRegion() { return std::unique_lock<std::mutex>(regionMutex_); }

    // Kind 0 magnetic samples, 1 front, 2 rear, 3 motor statistics; `units` gets the lines in
    // 16-line units. Another kind or a null `units`: device error 37.
    int ReadImageSize(uint32_t kind, uint32_t* units, ImageSize* reply, uint32_t logArgument, int selectorBit);
    // A whole side (kind 1 or 2) into `image`, `capacity` bytes: the DIB header, the grey
    // palette and the pixels, `image` lines wide and VPxl high.
    int ReadDibImageBuffer(uint32_t kind, BYTE* image, uint32_t capacity, const SideSettings& settings);
    // A side of true colour (`front` non-zero for the front) read slice by slice as the scanner
    // takes it, into `image` as above, 1280 pixels high.
    int ReadTrueColorDIB(int front, BYTE* image, uint32_t capacity, const SideSettings& settings);
    // The side of the descriptor (its side 1 front, 0 rear) into its buffer of `capacity`
    // bytes, in true colour or whole; its width, height and resolution from the image.
    int ReadSide(ImageBufferDescriptor& descriptor, uint32_t capacity, bool trueColour, const SideSettings& settings);
    // The two sizes of the scanner's JPEG encoding of a side; either output may be null.
    int ReadJpegSize(int front, uint32_t* first, uint32_t* second);

    // Byte j of sensor line i (i < lines, j < valid pixels, the line length when 0) becomes
    // pixel (row valid - 1 - j, column lines - 1 - i) of the destination, inverted; destination
    // rows are `lineCount` bytes. The front flag and the colour depth change nothing.
    static void RotateInvertGreyImage(int front, const BYTE* source, BYTE* destination, int depth, uint32_t lineLength,
                                      uint32_t lineCount, uint32_t validPixels);
    // The sensor line bytes of a true-colour side at `dpi`.
    static uint32_t TrueColourLineBytes(uint32_t dpi);

    // The true-colour slice loop reads a side too short for a slice of its own once its size has
    // held this long, and gives up on a side that stays empty this long.
    static constexpr uint32_t kShortSideSteadyMs = 200;
    static constexpr uint32_t kSliceStallMs = 10000;

private:
    // Commits `bytes` of the rotation region; false (logged under `what`) when it cannot.
    bool CommitRotation(uint32_t bytes, const char* what);
    void DecommitRotation(const char* what);
    // Writes the DIB `dib` (header, palette, pixels) behind a BMP file header as `name`.
    void SaveBitmap(const char* name, const BYTE* dib, size_t pixelBytes);

    CHalvoCommands& commands_;
    BYTE* rotation_ = nullptr;  // the device's; committed while a side is in hand
    uint32_t regionBytes_ = 0;
    std::mutex regionMutex_;
    uint32_t committed_ = 0;
};
