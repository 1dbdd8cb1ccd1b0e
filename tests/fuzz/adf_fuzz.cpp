// libFuzzer entry: damaged disk images into the reader and the writer.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::adf_image(data, size);
    return 0;
}
