// Debian's unadf as an independent reader of the disk images the tests make, with the tests'
// own full check of each.
#pragma once

#include <map>
#include <string>

namespace test {

struct UnadfView {
    bool listed = false;                      // `unadf -l` ran and succeeded
    std::map<std::string, std::string> files; // name as stored (Latin-1) to contents
    std::string log;                          // unadf's output, for failure messages
};

// Lists the image at `path` and extracts the files of its root directory; a test failure for
// each fault the tests' own full check of the disk finds in it.
UnadfView unadf_read(const std::string& path);

// The contents unadf finds under `name` (looked up by the disk's own name rules), or nothing.
bool unadf_lookup(const std::string& path, const std::string& name, std::string& contents);

} // namespace test
