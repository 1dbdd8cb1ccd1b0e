// Golden screens: the picture of the virtual screen against a checked-in text file.
#pragma once

#include "screen_text.hpp"

#include <gtest/gtest.h>

namespace skein::test {

// Compares with tests/golden/NAME.txt; UPDATE_GOLDEN=1 writes the file instead.
::testing::AssertionResult matches_golden(const Console& con, const std::string& name);

} // namespace skein::test
