// libFuzzer entry: bytes a sender writes on its status channel.
#include "fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skein::fuzz::status_channel(data, size);
    return 0;
}
