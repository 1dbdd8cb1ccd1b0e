// The wait for RETURN that the screens which stay until it share.
#pragma once

#include "platform/platform.hpp"

namespace skein {

// Reads keys until RETURN; every other key is dropped, an extended one with its scan code.
void wait_for_return(Platform& os);

} // namespace skein
