// The pairs of image formats one side can carry.
#include <gtest/gtest.h>

#include "device/ImageFormatRules.h"

namespace {

TEST(ImageFormats, PairsOnOneSideFollowTheCompatibilityTable) {
    struct Pair {
        DWORD first, second;
        bool compatible;
    };
    const Pair pairs[] = {{1, 7, false}, {2, 18, true},   {18, 2, false}, {2, 1, true},
                          {4, 5, false}, {16, 17, false}, {20, 0, false}, {26, 1, false}};
    for (const Pair& p : pairs)
        EXPECT_EQ(CheckImageFormatsCompatibility(p.first, p.second), p.compatible) << p.first << "," << p.second;
}

}  // namespace
