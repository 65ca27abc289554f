// The image-quality context's error texts: known codes have their text, cut to the caller's room.
#include <gtest/gtest.h>

#include "settings/IqaContext.h"

namespace sorvel::test {
namespace {

TEST(IqaErrorText, KnownCodesHaveTheirTextCutToTheRoom) {
    IqaContext context;
    char text[8];
    EXPECT_EQ(context.IQAGetErrorString(text, sizeof text), 1);
    EXPECT_STREQ(text, "None Er");
    context.IQASetParameter(4, 1, 0, 1);
    char whole[64];
    EXPECT_EQ(context.IQAGetErrorString(whole, sizeof whole), 1);
    EXPECT_STREQ(whole, "Incorrect Parameter for setIQAParamenter");
}

}  // namespace
}  // namespace sorvel::test
