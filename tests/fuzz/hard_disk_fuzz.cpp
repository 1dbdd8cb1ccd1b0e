// libFuzzer entry: damaged hard disks into the RDB reader, the volume reader and the writer.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::hard_disk(data, size);
    return 0;
}
