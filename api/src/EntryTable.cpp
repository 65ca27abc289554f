// The rows of the entry table as data, each with the name its entry is exported under.
#include "EntryTable.h"

#include <string>
#include <typeinfo>

#include "common/ExportNames.h"

namespace {

template <Slot S>
const char* MangledName(const char* entry) {
    static const std::string name = ItaniumFunctionName(entry, typeid(typename SlotFunction<S>::Type).name());
    return name.c_str();
}

}  // namespace

const EntryRow kEntryRows[kSlots] = {
#define SORVEL_ROW(slot, entry, exportName, result, parameters, marks, door) \
    {Slot::slot, #entry, #exportName, marks, [] { return MangledName<Slot::slot>(#entry); }},
    SORVEL_ENGINE_ENTRIES(SORVEL_ROW)
#undef SORVEL_ROW
};
