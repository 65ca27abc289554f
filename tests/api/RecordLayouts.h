// Sizes, offsets and codes of the records hosts receive, as one side of the code base defines
// them, in one order: the public header's (record_layout_test.cpp) and the engine's
// (record_layout_engine.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sorvel::test {

struct FieldPlace {
    std::string name;
    size_t place;
};

std::vector<FieldPlace> PublicRecordLayouts();
std::vector<FieldPlace> EngineRecordLayouts();

}  // namespace sorvel::test
