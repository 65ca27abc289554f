// The MIB text file names every notification of the trap catalogue under its code, and the
// client library's default enterprise OID is the MIB's root.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <string>

#include "ClientSettings.h"
#include "snmp/SnmpTrapCatalogue.h"

namespace {

// The label of the MIB's node at `arcs` below the root; empty when the MIB has none there.
std::string Label(struct tree* root, const std::vector<uint32_t>& arcs) {
    std::vector<oid> name(arcs.begin(), arcs.end());
    struct tree* node = get_tree(name.data(), name.size(), root);
    if (!node || node->subid != name.back()) return {};
    return node->label ? node->label : "";
}

TEST(SnmpMib, TheMibNamesEveryNotificationOfTheCatalogueUnderItsCode) {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    snmp_disable_log();
    netsnmp_init_mib();
    struct tree* root = read_mib(SORVEL_MIB_FILE);
    ASSERT_NE(root, nullptr);
    std::vector<uint32_t> base = ParseOid(ClientSettings::kDefaultEnterpriseOid);
    EXPECT_EQ(Label(root, base), "sorvelMIB");
    for (const SnmpTrapKind& kind : TrapCatalogue()) {
        std::vector<uint32_t> at = base;
        at.insert(at.end(), {0, kind.code});
        EXPECT_EQ(Label(root, at), kind.mibName) << kind.operation;
    }
    const struct {
        std::vector<uint32_t> arcs;
        const char* label;
    } others[] = {{{0, 1}, "sorvelMibData"},   {{0, 2}, "sorvelReply"},  {{0, 3}, "sorvelClientProbe"},
                  {{1, 1}, "sorvelSequence"},  {{1, 2}, "sorvelEntity"}, {{1, 3}, "sorvelInstance"},
                  {{1, 4}, "sorvelDataGroup"}, {{1, 5}, "sorvelCode"},   {{2}, "sorvelItems"}};
    for (const auto& o : others) {
        std::vector<uint32_t> at = base;
        at.insert(at.end(), o.arcs.begin(), o.arcs.end());
        EXPECT_EQ(Label(root, at), o.label);
    }
    shutdown_mib();
}

}  // namespace
