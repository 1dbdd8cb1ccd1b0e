// libFuzzer entry: directory names into the DOS name mapping.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::name_mapping(data, size);
    return 0;
}
