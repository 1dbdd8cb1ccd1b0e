// Reading keys until RETURN.
#include "screen/return_wait.hpp"

#include "platform/key_codes.hpp"

namespace skein {

// After code 0 the next code is swallowed whatever its value, so 0 then 13 is no RETURN, but a
// following 13 is.
bool ReturnWatch::is_return(int code) {
    if (scan_next_) {
        scan_next_ = false;
        return false;
    }
    scan_next_ = code == key::extended;
    return code == key::enter;
}

void wait_for_return(Platform& os) {
    for (ReturnWatch watch; !watch.is_return(os.getch());) {
    }
}

} // namespace skein
