// Telling RETURN among the keys, and the wait for it that the screens which stay until it share.
#pragma once

#include "platform/platform.hpp"

namespace skein {

// Looks at DOS key codes one at a time, as they are read: an extended key's scan code is no
// RETURN, whatever it is.
class ReturnWatch {
  public:
    bool is_return(int code);

  private:
    bool scan_next_ = false;
};

// Reads keys until RETURN; every other key is dropped, an extended one with its scan code.
void wait_for_return(Platform& os);

} // namespace skein
