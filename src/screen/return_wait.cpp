// Reading keys until RETURN.
#include "screen/return_wait.hpp"

#include "platform/key_codes.hpp"

namespace skein {

void wait_for_return(Platform& os) {
    for (int code = os.getch(); code != key::enter; code = os.getch())
        if (code == key::extended) os.getch(); // its scan code is no RETURN, whatever it is
}

} // namespace skein
