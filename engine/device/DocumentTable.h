// The records of the documents in flight between the feeder and the host, in the order they
// were fed. The table owns every record (and, through it, the images the record holds) until
// the record is removed. One lock guards the table and the records in it: a Hold takes it for a
// scope, and records are only reached through a Hold.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DocumentRecord.h"

// Where a part of the document bookkeeping reports a document it is asked about that is not
// listed: the serial of its log lines, and the software overload of the device.
class DocumentLookupDevice {
public:
    virtual uint32_t LogSerial() const = 0;
    virtual void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) = 0;

protected:
    ~DocumentLookupDevice() = default;
};

class CDocumentTable {
public:
    // Takes the table's lock for its scope (the lock is recursive: a holder may take it again).
    class Hold {
    public:
        explicit Hold(CDocumentTable& table) : table_(table) { table_.Lock(); }
        ~Hold() { table_.Unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // The first listed record with `documentId`; null when there is none.
        DocumentRecord* Find(uint32_t documentId) const { return table_.FindLocked(documentId); }
        // The same record; when none is listed, `logLine` (a format given the identifier) goes to
        // the log as an error and the device signals a software overload.
        DocumentRecord* FindOrOverload(uint32_t documentId, DocumentLookupDevice& device, const char* logLine) const;
        // The record fed first; null when the table is empty.
        DocumentRecord* First() const;

    private:
        CDocumentTable& table_;
    };

    CDocumentTable() = default;
    // Records still listed go with their images.
    ~CDocumentTable();
    CDocumentTable(const CDocumentTable&) = delete;
    CDocumentTable& operator=(const CDocumentTable&) = delete;

    // Appends a record; the table owns it from now on.
    void Add(std::unique_ptr<DocumentRecord> record);
    // Removes the first record with `documentId` and frees it with its images (`logTag` names
    // the device in the log lines of the freed buffers); false when none is listed.
    bool Remove(uint32_t documentId, uint32_t logTag);
    // Removes and frees every record with its images.
    void Clear(uint32_t logTag);
    uint32_t Count();
    // The identifiers listed, in feeding order.
    std::vector<uint32_t> Ids();
    // A copy of the first record with `documentId`; false when none is listed.
    bool Copy(uint32_t documentId, DocumentRecord* copy);

    // The lock, for a holder whose scope is not one block (a sequence that must not interleave
    // with the documents' bookkeeping). Waits go through the platform clock.
    void Lock();
    void Unlock();

private:
    DocumentRecord* FindLocked(uint32_t documentId) const;
    static void FreeImages(DocumentRecord& record, uint32_t logTag);

    std::mutex mutex_;  // guards owner_ and depth_
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
    std::deque<std::unique_ptr<DocumentRecord>> records_;  // under the table's lock
};
