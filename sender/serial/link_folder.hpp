// The folder through which sz reads the file: sz sends a file under the name it opens it by, so
// send.exe makes a folder of its own holding one link, under the name the Amiga can hold, to
// the file as sz's descriptor 3. sz reads the very file checked, whatever has become of its
// name since.
#pragma once

#include <string>

namespace sender {

class LinkFolder {
  public:
    LinkFolder() = default;
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;
    // The link and the folder go on every path but a kill; the next sender removes those.
    ~LinkFolder();

    // Makes the folder in TMPDIR (or /tmp), locked for as long as this lives, and in it the
    // link `stored`, after removing the folders of senders that are gone; an error line, or empty.
    std::string make(const std::string& stored);
    const std::string& path() const { return link_; }

  private:
    std::string dir_, link_;
    int lock_ = -1; // the folder itself, flock-ed
};

} // namespace sender
