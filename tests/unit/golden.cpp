// Reading, comparing and rewriting golden screens.
#include "golden.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace skein::test {

::testing::AssertionResult matches_golden(const Console& con, const std::string& name) {
    const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
    const std::string actual = screen_picture(con);
    if (const char* update = std::getenv("UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(path) << actual;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path);
    if (!in) return ::testing::AssertionFailure() << "no golden screen " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs from " << path << "\nactual:\n"
                                         << actual;
}

} // namespace skein::test
