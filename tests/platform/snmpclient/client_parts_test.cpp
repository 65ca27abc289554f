// The client library's settings from the registry and a record's variable bindings, with the
// checks that a record from outside must pass.
#include <gtest/gtest.h>

#include <cstring>

#include "ClientSettings.h"
#include "RecordBindings.h"
#include "support/snmp/SnmpSettings.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

const std::vector<uint32_t> kBase = {1, 3, 6, 1, 4, 1, 8072, 9999, 9999, 7191};

std::vector<uint32_t> Under(std::initializer_list<uint32_t> arcs) {
    std::vector<uint32_t> oid = kBase;
    oid.insert(oid.end(), arcs);
    return oid;
}

TEST(SnmpClientSettings, OidsAndReceiverListsParseOrAreRefused) {
    const struct {
        const char* text;
        std::vector<uint32_t> oid;
    } oids[] = {{"1.3.6.1", {1, 3, 6, 1}},
                {".1.3.6.1.4", {1, 3, 6, 1, 4}},
                {"1", {}},
                {"1..3", {}},
                {"1.3.", {}},
                {"1.3.x", {}},
                {"", {}},
                {"1.3.4294967296", {}},
                {"1.3.4294967295", {1, 3, 4294967295u}}};
    for (const auto& c : oids) EXPECT_EQ(ParseOid(c.text), c.oid) << c.text;
    EXPECT_EQ(SplitReceivers(" udp:127.0.0.1:16200, [::1]:162;localhost\t"),
              (std::vector<std::string>{"udp:127.0.0.1:16200", "[::1]:162", "localhost"}));
    EXPECT_TRUE(SplitReceivers(" ,, ").empty());
}

TEST(SnmpClientSettings, TheRegistryValuesReplaceTheDefaultsWhenTheirTypeIsRight) {
    TestFolders folders;
    EXPECT_TRUE(ClientSettings::Read().receivers.empty()) << "none by default: reporting is off";
    EXPECT_EQ(ClientSettings::Read().summaryPeriod, 3600u);
    EXPECT_FALSE(ClientSettings::Read().iqaSamplingInterval.has_value());
    const auto text = [](const char* name, const char* value) { SetSnmpSetting(name, std::string(value)); };
    const auto number = [](const char* name, DWORD value) { SetSnmpSetting(name, value); };
    text("TrapReceivers", "127.0.0.1:16200,127.0.0.1:16201");
    text("Community", "branch");
    number("InformTimeoutMs", 250);
    text("InformRetries", "3");  // of the wrong type: the default stays
    number("SummaryPeriod", 60);
    number("IqaSamplingInterval", 3);
    text("EnterpriseOid", "1.3.6.1.4.1.99999.1");
    const ClientSettings s = ClientSettings::Read();
    EXPECT_EQ(s.receivers, (std::vector<std::string>{"127.0.0.1:16200", "127.0.0.1:16201"}));
    EXPECT_EQ(s.community, "branch");
    EXPECT_EQ(s.informTimeoutMs, 250u);
    EXPECT_EQ(s.informRetries, 1u);
    EXPECT_EQ(s.summaryPeriod, 60u);
    EXPECT_EQ(s.iqaSamplingInterval, 3u);
    EXPECT_EQ(s.enterpriseOid, (std::vector<uint32_t>{1, 3, 6, 1, 4, 1, 99999, 1}));
}

SnmpData Record(uint32_t group, uint32_t code) {
    SnmpData r;
    std::memset(&r, 0, sizeof r);
    r.sequence = 41;
    r.entity = 1;
    r.instance = 123456789;
    r.dataGroup = group;
    r.objectId = code;
    return r;
}

TEST(SnmpClientBindings, ARecordBecomesItsHeaderAndItsItemsUnderItsCode) {
    SnmpData r = Record(1, 0x2A0B5);
    r.itemCount = 3;
    r.SetItemUnsigned(0, 123456789);
    r.SetItemInteger(1, -4);
    r.SetItemText(2, "feed");
    std::vector<uint32_t> trapOid;
    std::vector<Binding> b;
    ASSERT_EQ(BuildBindings(r, kBase, &trapOid, &b), kClientOk);
    EXPECT_EQ(trapOid, Under({0, 0x2A0B5}));
    ASSERT_EQ(b.size(), 5u + 3);
    const uint32_t header[5] = {41, 1, 123456789, 1, 0x2A0B5};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b[i].oid, Under({1, i + 1, 0}));
        EXPECT_EQ(b[i].number, header[i]);
        EXPECT_EQ(b[i].kind, i == 1 || i == 3 ? Binding::Integer : Binding::Unsigned);
    }
    EXPECT_EQ(b[5].oid, Under({2, 0x2A0B5, 1}));
    EXPECT_EQ(b[5].kind, Binding::Unsigned);
    EXPECT_EQ(b[6].kind, Binding::Integer);
    EXPECT_EQ(static_cast<int32_t>(b[6].number), -4);
    EXPECT_EQ(b[7].kind, Binding::Text);
    EXPECT_EQ(b[7].bytes, "feed");
    EXPECT_EQ(b[7].oid, Under({2, 0x2A0B5, 3}));

    const struct {
        uint32_t group;
        uint32_t notification;
    } groups[] = {{0, 1}, {2, 2}, {7, 2}};
    for (const auto& g : groups) {
        SnmpData other = Record(g.group, 0x2A3A1A01);
        ASSERT_EQ(BuildBindings(other, kBase, &trapOid, &b), kClientOk);
        EXPECT_EQ(trapOid, Under({0, g.notification})) << g.group;
    }
}

TEST(SnmpClientBindings, RecordsWhoseCountsSizesOrTypesDoNotHoldAreRefused) {
    const struct {
        const char* what;
        void (*spoil)(SnmpData&);
    } cases[] = {
        {"more than 150 items", [](SnmpData& r) { r.itemCount = 151; }},
        {"sizes past the data area", [](SnmpData& r) { r.itemSizes[1] = 1021; }},
        {"sizes that wrap around", [](SnmpData& r) { r.itemSizes[1] = 0xFFFFFFFFu; }},
        {"a number of 3 bytes", [](SnmpData& r) { r.itemSizes[0] = 3; }},
        {"an unknown type", [](SnmpData& r) { r.itemTypes[1] = 7; }},
    };
    for (const auto& c : cases) {
        SnmpData r = Record(1, 0x2A0A8);
        r.itemCount = 2;
        r.SetItemUnsigned(0, 1);
        r.SetItemText(1, "abc");
        ASSERT_EQ(CheckRecord(r), kClientOk);
        c.spoil(r);
        std::vector<uint32_t> trapOid;
        std::vector<Binding> b;
        EXPECT_EQ(BuildBindings(r, kBase, &trapOid, &b), kClientBadRecord) << c.what;
        EXPECT_TRUE(b.empty()) << c.what;
    }
    SnmpData full = Record(1, 0x2A0A8);
    full.itemCount = 1;
    full.SetItemText(0, std::string(1024, 'x').c_str());
    EXPECT_EQ(CheckRecord(full), kClientOk) << "a text that fills the whole data area";
}

}  // namespace
}  // namespace sorvel::test
