// Running unadf on an image file and reading back what it extracted.
#include "unadf.hpp"

#include "disk_check.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command with no input; its exit status, output and errors in `log`.
int run(const std::string& command, std::string& log) {
    char out_name[] = "/tmp/skein-unadf-out-XXXXXX";
    const int fd = mkstemp(out_name);
    close(fd);
    const int status =
        std::system((command + " </dev/null >" + quoted(out_name) + " 2>&1").c_str());
    std::ifstream in(out_name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    log += s.str();
    unlink(out_name);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path scratch_dir() {
    char tmpl[] = "/tmp/skein-unadf-XXXXXX";
    return mkdtemp(tmpl);
}

} // namespace

UnadfView unadf_read(const std::string& path, int volume) {
    UnadfView view;
    // A floppy image also goes through the tests' own full check of it.
    const std::string bytes = slurp(path);
    if (bytes.size() == 901120 || bytes.size() == 1802240)
        for (const std::string& fault : disk_faults({bytes.begin(), bytes.end()}))
            ADD_FAILURE() << path << ": " << fault;
    const std::string which = " -v " + std::to_string(volume) + " ";
    view.listed = run("timeout 20 unadf -lr" + which + quoted(path), view.log) == 0;
    const fs::path dir = scratch_dir();
    if (run("timeout 20 unadf" + which + quoted(path) + " -d " + quoted(dir.string()), view.log) ==
        0)
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                view.files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    fs::remove_all(dir);
    return view;
}

bool unadf_lookup(const std::string& path, const std::string& name, std::string& contents) {
    const fs::path dir = scratch_dir();
    std::string log;
    run("timeout 20 unadf " + quoted(path) + " " + quoted(name) + " -d " + quoted(dir.string()),
        log);
    const bool found = fs::exists(dir / name);
    if (found) contents = slurp(dir / name);
    fs::remove_all(dir);
    return found;
}

} // namespace test
