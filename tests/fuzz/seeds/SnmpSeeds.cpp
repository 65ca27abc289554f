// Seeds of the SNMP client's record reader: records filled by the record's own setters, as the
// engines and the API library fill them (a trap with a number, a text and a fixed-size text; a
// table row).
#include <cstring>

#include "common/SnmpData.h"
#include "seeds/Seeds.h"

namespace fuzz {

namespace {

std::vector<uint8_t> Bytes(const SnmpData& record) {
    const auto* at = reinterpret_cast<const uint8_t*>(&record);
    return {at, at + sizeof record};
}

SnmpData Record(uint32_t group, uint32_t code, uint32_t items) {
    SnmpData r;
    std::memset(&r, 0, sizeof r);
    r.sequence = 41;
    r.entity = 1;
    r.instance = 123456789;
    r.dataGroup = group;
    r.objectId = code;
    r.itemCount = items;
    return r;
}

}  // namespace

void WriteSnmpRecordSeeds(const SeedFolder& folder) {
    SnmpData trap = Record(SnmpData::kTrap, 0x2A0A6, 4);
    trap.SetItemText(0, "WORKSTATION-7");
    trap.SetItemUnsigned(1, 123456789);
    trap.SetItemInteger(2, -4);
    trap.SetItemText(3, "QN", 63);
    folder.Add("trap", Bytes(trap));
    SnmpData row = Record(SnmpData::kTable, 0x2A0B5, 2);
    row.SetItemText(0, "123456789");
    row.SetItemText(1, "QN-APP 02.01.16", 254);
    folder.Add("table-row", Bytes(row));
}

}  // namespace fuzz
