// The default image-quality table.
#include "model/IqaTable.h"

#include <cstddef>
#include <initializer_list>

namespace demo {

namespace {

struct TestDefaults {
    int32_t test;
    std::initializer_list<int32_t> thresholds;
};

// The 16 switches and 47 thresholds fill the 63 entries exactly. One value more makes at() throw
// std::out_of_range, and one fewer leaves a zeroed entry at the end, so the lists and kIqaEntries
// change together.
IqaTable MakeDefaultTable() {
    const TestDefaults tests[] = {
        {1, {22, 57}},
        {2, {3, 3, 3, 3, 3, 3, 3, 3}},
        {3, {2, 2, 2, 2, 2, 2, 2, 2}},
        {4, {1, 1, 1, 1}},
        {5, {-30, 30}},
        {6, {45, 90}},
        {7, {}},
        {8, {630, 21, 245}},
        {9, {300, 550}},
        {10, {3, 24, 400, 3, 24, 60, 50}},
        {11, {600, 15000}},
        {13, {90000, 150000}},
        {15, {575}},
        {16, {2, 2}},
        {17, {1}},
        {18, {46}},
    };
    IqaTable table{};
    size_t n = 0;
    for (const TestDefaults& t : tests) {
        table.at(n++) = {t.test, 0, 2};
        int32_t kind = 1;
        // Thresholds take kinds 1, 2 ... in list order: test 5 becomes {5, 0, 2}, {5, 1, -30}, {5,
        // 2, 30}, while test 7 has only its switch.
        for (int32_t threshold : t.thresholds) table.at(n++) = {t.test, kind++, threshold};
    }
    return table;
}

}  // namespace

const IqaTable& DefaultIqaTable() {
    static const IqaTable table = MakeDefaultTable();
    return table;
}

}  // namespace demo
