// The warning after a batch in which files were not sent, each named with why.
#pragma once

#include "platform/platform.hpp"
#include "screen/console.hpp"
#include "transfer/send_list.hpp"

#include <string>
#include <vector>

namespace skein {

struct Failure {
    NameCell entry;
    RunResult result;
    std::string reason; // as the sender gave it on its channel; empty when it gave none
};

// Why the file was not sent: the sender's own reason, else what its run came to.
std::string failure_reason(const Failure& f);

// Drawn in the list area in the style of the "WHOOPS!" screen; stays until RETURN.
void warn_failures(Console& con, Platform& os, const std::vector<Failure>& failed, int total);

} // namespace skein
