#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "gui/GuardedApplication.h"

namespace skn {
namespace {

// An event whose handling runs out of memory is told and counted as handled; others pass
// through as they are, other exceptions included.
TEST(DeliverGuarded, TellsAnEventThatRanOutOfMemory) {
    int told = 0;
    const auto tell = [&] { ++told; };
    EXPECT_TRUE(DeliverGuarded([]() -> bool { throw std::bad_alloc(); }, tell));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(DeliverGuarded([] { return false; }, tell));
    EXPECT_TRUE(DeliverGuarded([] { return true; }, tell));
    EXPECT_EQ(told, 1);
    EXPECT_THROW(DeliverGuarded([]() -> bool { throw std::logic_error("x"); }, tell),
                 std::logic_error);
}

}  // namespace
}  // namespace skn
