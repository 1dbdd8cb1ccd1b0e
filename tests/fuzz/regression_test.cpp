// Every input the fuzzers ever kept, replayed through the same paths.
#include "fuzz_targets.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replay(const char* folder, void (*target)(const std::uint8_t*, std::size_t)) {
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(REGRESSION_DIR) / folder)) {
        const auto data = bytes_of(entry.path());
        SCOPED_TRACE(entry.path().string());
        target(data.data(), data.size()); // a broken invariant aborts the test
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(FuzzRegressions, KeptKeyInputsKeepTheMainLoopsInvariants) {
    replay("keys", skein::fuzz::keys_and_main_loop);
}
TEST(FuzzRegressions, KeptNameInputsMapToDistinctDosNames) {
    replay("names", skein::fuzz::name_mapping);
}
TEST(FuzzRegressions, DamagedDiskImages) {
    replay("adf", skein::fuzz::adf_image);
}
TEST(FuzzRegressions, DamagedHardDisks) {
    replay("hard_disk", skein::fuzz::hard_disk);
}
TEST(FuzzRegressions, KeptSzOutputsCountTheSameHoweverTheyAreCut) {
    replay("sz_output", skein::fuzz::sz_output);
}
TEST(FuzzRegressions, KeptHostNamesGetHoldableStableDistinctAmigaNames) {
    replay("amiga_names", skein::fuzz::amiga_names);
}
TEST(FuzzRegressions, KeptStatusInputsStayBoundedAndShowSafely) {
    replay("status", skein::fuzz::status_channel);
}

} // namespace
