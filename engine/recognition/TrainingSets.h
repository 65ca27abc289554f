// The magnetic recogniser's training sets: selection for a device, loading from a file, a
// memory image or the built-in tables, and the process-wide list of loaded sets with
// reference counts, so that the devices of one engine share one copy of a set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/LinkedList.h"
#include "recognition/TrainingFile.h"

// Scanner families of the recogniser.
enum VstFamily : uint32_t { kVstLorix = 0, kVstPemba = 1, kVstHalvo = 2, kVstQuirn = 3 };

// One loaded set. A set is known by (family, head version, matrix version); a built-in set
// has matrix version 0.
struct VstTrainingSet {
    trelvin::TrainingTables tables;
    uint32_t family = 0;
    uint32_t refCount = 1;
    uint32_t headVersion = 0;
    uint32_t matrixVersion = 0;
    bool ownsData = false;  // the tables were copied from a file or buffer (else: built-in)
    // Where the set was loaded from: the built-in file image, the caller's buffer or the
    // caller's path text, and the bytes read from it.
    const void* sourceData = nullptr;
    size_t sourceSize = 0;
    std::vector<double> ownedDoubles;
    std::vector<int32_t> ownedIntegers;
};

// Selects a device's set: the caller's file (`sourceIsFile` nonzero: `source` is a path) or
// memory image (`source` points at the file's bytes; `sourceLength`, when nonzero, is how
// many bytes are there, else the header's total length is trusted), falling back to the
// family's built-in set (the Lorix set for Halvo). Reports the identity under which the
// device must use and release the set. 1 when a set is loaded, 0 for an unknown family
// (the Lorix built-in set is loaded all the same). `logFlag` switches this module's log lines.
int VstSetTrainingSet(uint32_t family, uint32_t headVersion, uint32_t* matrixVersion, const void* source,
                      int sourceIsFile, int logFlag, uint32_t* selectedHeadVersion, uint32_t* selectedFamily,
                      size_t sourceLength = 0);

// With a source: VstReadTrainingFile. Without: loads or references the family's built-in set
// under (family, head version, 0) and returns 1.
int VstLoadTrainingSet(const void* source, uint32_t headVersion, uint32_t family, uint32_t* matrixVersion,
                       int sourceIsFile, size_t sourceLength = 0);

// Loads a set from `buffer` (`bufferLength` bytes, 0: trust the header) or, without a buffer,
// from the file at `path`. 1 on success; 0 when the file cannot be read, its sizes or CRC do
// not hold, or it is for another family or head version.
int VstReadTrainingFile(const uint8_t* buffer, const char* path, uint32_t family, uint32_t* matrixVersion,
                        uint32_t headVersion, size_t bufferLength = 0);

// Drops one reference; frees the set with the last one. 0 when no such set is loaded.
int VstReleaseTrainingSet(uint32_t family, uint32_t headVersion, uint32_t matrixVersion);

// One reference to a loaded set, dropped (and the set freed with its last holder) when the
// holder goes.
class VstTrainingHold {
public:
    VstTrainingHold() = default;
    explicit VstTrainingHold(VstTrainingSet* set) : set_(set) {}  // adopts one reference
    ~VstTrainingHold() { Reset(); }
    VstTrainingHold(VstTrainingHold&& other) noexcept : set_(std::exchange(other.set_, nullptr)) {}
    VstTrainingHold& operator=(VstTrainingHold&& other) noexcept;
    VstTrainingHold(const VstTrainingHold&) = delete;
    VstTrainingHold& operator=(const VstTrainingHold&) = delete;
    void Reset();
    VstTrainingSet* Get() const { return set_; }

private:
    VstTrainingSet* set_ = nullptr;
};

// The first set in `sets` loaded from this source data (address and size) for this family,
// and its 0-based position. On 1 the set is returned holding one more reference (the caller
// drops it with VstReleaseTrainingSet or a VstTrainingHold), so a release elsewhere cannot
// free it under the caller. 0 when there is none: `position` is 0 and `set` is left as it was.
int VstFindTraining(CLinkedList& sets, VstTrainingSet*& set, uint32_t family, const void* sourceData, size_t sourceSize,
                    uint32_t& position);

// The same lookup by identity (family, head version, matrix version).
int VstFindTrainingByVersion(CLinkedList& sets, VstTrainingSet*& set, uint32_t family, uint32_t headVersion,
                             uint32_t matrixVersion, uint32_t& position);

// The process-wide list of loaded sets.
CLinkedList& VstTrainingSetList();

// Whether the last VstSetTrainingSet asked for this module's log lines.
bool VstTrainingLogEnabled();

// The tables to recognise with for a selection: the loaded set of that identity (held for as
// long as the result lives), else the built-in tables of the family (the Lorix ones for a
// family without its own). Loads the Lorix built-in set first when no set is loaded at all
// ("not initialised"). `tables` is null only when that load fails.
struct VstTables {
    VstTrainingHold hold;
    const trelvin::TrainingTables* tables = nullptr;
};
VstTables VstTablesFor(uint32_t family, uint32_t headVersion, uint32_t matrixVersion, uint32_t logId);
