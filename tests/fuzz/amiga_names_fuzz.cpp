// libFuzzer entry: host file names into the Amiga name rules.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::amiga_names(data, size);
    return 0;
}
