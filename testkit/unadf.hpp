// Debian's unadf as an independent reader of the disk images the tests make, with the tests'
// own full check of each.
#pragma once

#include <map>
#include <string>

namespace test {

struct UnadfView {
    bool listed = false;                      // `unadf -l` ran and succeeded
    std::map<std::string, std::string> files; // path as stored (Latin-1) to contents
    std::string log;                          // unadf's output, for failure messages
};

// Lists the image at `path` and extracts its files, drawers and all; `volume` picks one of
// several partitions by number. A floppy image gets a test failure for each fault the tests'
// own full check of the disk finds in it.
UnadfView unadf_read(const std::string& path, int volume = 0);

// The contents unadf finds under `name` (looked up by the disk's own name rules), or nothing.
bool unadf_lookup(const std::string& path, const std::string& name, std::string& contents);

} // namespace test
