// The per-device store between the scanner and the pipeline: image buffers (eight unless the
// family's layout says fewer) reserved once and committed one by one, a ring of eight
// magnetic-signal blocks and a ring of print jobs (eight unless fewer are set).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "pipeline/PrintJob.h"
#include "platform/clocked_sync.h"
#include "platform/wintypes.h"

// One image buffer as the transfer and compression threads pass it around.
struct ImageBufferDescriptor {
    int32_t index;    // 0..7
    int32_t free;     // 1 free, 0 handed out
    int32_t cleared;  // cleared by the transfer thread before queueing
    uint32_t documentId;
    int32_t side;             // 1 front, 0 rear
    uint32_t committedBytes;  // from `buffer` on: the bytes a side may fill
    int32_t width;            // pixels, from the native image's header
    int32_t height;
    int32_t resolution;  // acquisition dpi
    int32_t colourMode;  // acquisition colour mode of the side
    uint8_t* buffer;     // the native image: a packed 8-bit DIB
};

class CBufferManager {
public:
    static constexpr int kImageBuffers = 8;
    static constexpr uint32_t kDefaultImageSize = 12u << 20;
    static constexpr int kMicrBlocks = 8;
    static constexpr int32_t kMicrBlockSize = 65536;
    static constexpr int kPrintJobs = 8;
    static constexpr int32_t kPrintJobSize = 262144;

    CBufferManager();
    virtual ~CBufferManager();
    CBufferManager(const CBufferManager&) = delete;
    CBufferManager& operator=(const CBufferManager&) = delete;

    // The device's serial number, for log lines.
    void SetLogSerial(uint32_t serial) { logSerial_ = serial; }
    // The image buffers of the pool and the print jobs the ring holds, before the pool is
    // reserved: 0 for a count out of 1 to the most, or once the pool is reserved.
    int SetLayout(int imageBuffers, int printJobs);

    // Image pool. FreeBuffers lets the pool go; a buffer still handed out then (a worker of a
    // stop that gave up waiting still reads or writes it) keeps its memory until it is given
    // back, and stays out of the pool that AllocateBuffers builds meanwhile.
    int AllocateBuffers(uint32_t size);
    int FreeBuffers();
    int ReallocateBuffers(uint32_t size);
    // Hands out the first free buffer with its first `commitBytes` committed (0: the whole
    // buffer; more than a buffer holds is refused).
    ImageBufferDescriptor* GetBuffer(uint32_t commitBytes = 0);
    int FreeBuffer(ImageBufferDescriptor* descriptor);
    // Every buffer of the pool free again, its pages left committed, for a run that starts with
    // no document in flight; a buffer held past FreeBuffers stays out until it is given back.
    int DeleteAllBuffers();
    int GetBusyBufferCount();
    uint32_t ImageBufferSize() const { return size_; }

    // Magnetic-signal ring. A block longer than a ring block is refused, and one longer than
    // the destination's capacity is not copied out.
    int MICRBuffersAdd(const void* data, int32_t length, uint32_t id);
    int MICRBuffersGet(void* destination, int32_t capacity, int32_t& length, uint32_t& id);
    void MICRBuffersReset();
    int MICRBuffersCount();

    // Print-job ring. Get hands out the job in a slot of its own that stays valid until the
    // next Get or Reset, so a job being sent is never overwritten by a later Add.
    int PrinterBuffersAdd(const void* data, int32_t length, const PrintJob* descriptor);
    int PrinterBuffersGet(uint8_t** data, int32_t* length, PrintJob* descriptor, bool blankWhenEmpty);
    void PrinterBuffersReset();

private:
    // Under the image mutex: a buffer handed out when the pool was let go comes back (its
    // range is released; the slot joins the pool built since, if any).
    int GiveBackHeldPastFree(int index);
    // Under the image mutex: the ranges of the slots not held past a FreeBuffers.
    void ReleaseRanges();

    uint32_t size_ = kDefaultImageSize;
    int imageBuffers_ = kImageBuffers;
    int printJobs_ = kPrintJobs;
    int busyCount_ = 0;
    // Clocked locks: a call logs while it holds one.
    platform::RecursiveMutex imageMutex_;
    platform::RecursiveMutex micrMutex_;
    platform::RecursiveMutex printerMutex_;
    bool reserved_ = false;
    uint8_t* bases_[kImageBuffers] = {};
    ImageBufferDescriptor descriptors_[kImageBuffers] = {};
    // Handed out when the pool was let go: the slot's range goes when the buffer comes back.
    bool heldPastFree_[kImageBuffers] = {};

    struct MicrRing {
        uint8_t blocks[kMicrBlocks][kMicrBlockSize];
        int32_t lengths[kMicrBlocks];
        uint32_t ids[kMicrBlocks];
        int writeIndex, readIndex, count;
    };
    struct PrintRing {
        uint8_t data[kPrintJobs][kPrintJobSize];
        PrintJob descriptors[kPrintJobs];
        int32_t lengths[kPrintJobs];
        int readIndex, writeIndex, count;
        uint8_t sending[kPrintJobSize];  // the job handed out last
    };
    std::unique_ptr<MicrRing> micr_;
    std::unique_ptr<PrintRing> print_;
    uint32_t logSerial_ = 0;
};
