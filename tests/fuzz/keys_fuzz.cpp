// libFuzzer entry: terminal bytes into the whole program.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::keys_and_main_loop(data, size);
    return 0;
}
