// The page scanner's working compensation sets, composed at every start of feeding: for each
// of the ten acquisition settings, the stored set of the setting's resolution (read from the
// scanner at most once per resolution) rearranged by the setting's colour mode, and written as
// that setting's working set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "page/params/PassTables.h"
#include "page/protocol/PageAcquisition.h"

namespace page {

// The working set of colour mode `colourMode` from `stored` (the four tables of `tableBytes`
// each at its start) into `composed` (cleared first; its size is the set's): which stored table
// goes into each of the four slots. Returns the composition kind (0 to 3).
uint8_t ComposeCompensationSet(uint32_t colourMode, const std::vector<uint8_t>& stored, uint32_t tableBytes,
                               std::vector<uint8_t>& composed);

// The text dump of a stored set: for every even byte offset below `tableBytes` one line with
// the two bytes at it of each of the four tables.
std::string CompensationSetText(const std::vector<uint8_t>& stored, uint32_t tableBytes);

// One set's transfer: the set's buffer, its flags (kCompensationRead, kCompensation300, the
// kind bits), the second flags byte (only logged) and the setting number; 1 when done.
using CompensationTransfer = std::function<int(uint8_t* set, uint8_t flags, uint8_t secondFlags, uint16_t setting)>;

// Writes the working set of every setting 1 to 10 (entry k of `passes` is setting k + 1): 1
// when every set was written; 0 as soon as a buffer cannot be had, a stored set cannot be read
// or a working set cannot be written, the settings after it left as they were. With
// `saveTables` each stored set read is dumped into "CompensationTables_Dpi<resolution>.txt" of
// the current folder.
int CreateCompensantionTablesForEachPass(const CompensationTransfer& transfer, uint32_t logSerial,
                                         const PassTables& passes, bool saveTables);

}  // namespace page
