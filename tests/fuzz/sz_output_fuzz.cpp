// libFuzzer entry: what sz writes on its standard error.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::sz_output(data, size);
    return 0;
}
