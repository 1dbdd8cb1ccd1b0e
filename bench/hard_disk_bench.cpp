// How long 1 MB takes into a drawer of a big hard disk beside a small one: a 2 GB sparse
// hardfile holding 10,000 files and a 64 MB one holding 100, the same drawer of 100 files in
// each. The work in process without the flushes, then send.exe end to end with them.
// Usage: hard_disk_bench SEND_EXE. Prints a Markdown table; figures are medians with min and
// max.
#include "disk/block_device.hpp"
#include "disk/volume_blocks.hpp"
#include "disk_timing.hpp"
#include "put_bytes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sender::amigados;
using bench::Clock;
using bench::median;
using bench::ms_since;
using bench::summary;

constexpr std::size_t file_size = std::size_t{1} << 20;

// The image file without its flushes: for building the disks, and for timing the work the
// flushes come on top of.
class Unflushed final : public sender::BlockDevice {
  public:
    Unflushed(int fd, std::uint64_t size) : file_(fd, size) {}
    std::uint64_t size() const override { return file_.size(); }
    bool read(std::uint64_t at, std::span<std::uint8_t> out) override {
        return file_.read(at, out);
    }
    bool write(std::uint64_t at, std::span<const std::uint8_t> in) override {
        return file_.write(at, in);
    }
    bool flush() override { return true; }

  private:
    sender::FileDevice file_;
};

Geometry geometry_of(std::uint64_t bytes) {
    Geometry g;
    g.blocks = static_cast<std::uint32_t>(bytes / 512);
    return g;
}

// A sparse hardfile of `bytes` with `files` small files, 100 to a drawer D0, D1, ...
void make_disk(const std::string& path, std::uint64_t bytes, int files) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::abort();
    Unflushed device(fd, bytes);
    Volume img = Volume::format(device, geometry_of(bytes), 1, "Bench", {1, 0, 0});
    if (!img.write_changed()) std::abort();
    const std::vector<std::uint8_t> small(700, 7);
    for (int i = 0; i < files; ++i)
        if (!test::put_bytes(img, {"D" + std::to_string(i / 100)}, "file" + std::to_string(i),
                             small)
                 .empty())
            std::abort();
    close(fd);
}

double in_process(const std::string& path, std::uint64_t bytes,
                  const std::vector<std::uint8_t>& file) {
    const int fd = open(path.c_str(), O_RDWR);
    const auto start = Clock::now();
    Unflushed device(fd, bytes);
    std::string error;
    auto img = Volume::open(device, geometry_of(bytes), error);
    if (!img || !test::put_bytes(*img, {"D0"}, "big.bin", file).empty()) std::abort();
    const double ms = ms_since(start);
    close(fd);
    return ms;
}

double end_to_end(const char* send_exe, const std::string& image, const std::string& file) {
    return bench::time_send(send_exe, file, {"SKEINPORT_DEST=" + image, "SKEINPORT_DRAWER=D0"});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hard_disk_bench SEND_EXE\n", stderr);
        return 2;
    }
    char tmpl[] = "/tmp/skein-hd-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::vector<std::uint8_t> file(file_size);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 13);
    std::ofstream(dir + "/big.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));

    struct Disk {
        const char* what;
        std::uint64_t bytes;
        int files;
        std::vector<double> work, whole;
    };
    Disk disks[] = {{"64 MB hardfile, 100 files", std::uint64_t{64} << 20, 100, {}, {}},
                    {"2 GB sparse hardfile, 10,000 files", std::uint64_t{2} << 30, 10000, {}, {}}};
    for (Disk& d : disks) {
        const std::string image = dir + "/disk.hdf";
        make_disk(image, d.bytes, d.files);
        in_process(image, d.bytes, file); // the first puts the file there; the rest replace it
        for (int i = 0; i < 15; ++i)
            d.work.push_back(in_process(image, d.bytes, file));
        for (int i = 0; i < 10; ++i)
            d.whole.push_back(end_to_end(argv[1], image, dir + "/big.bin"));
        unlink(image.c_str());
    }
    unlink((dir + "/big.bin").c_str());
    rmdir(dir.c_str());

    std::printf("\n1 MB into a drawer of 100 files on a hard disk:\n\n");
    std::printf("| disk | the work, flushes left out | send.exe end to end, flushes included |\n");
    std::printf("|---|---|---|\n");
    for (const Disk& d : disks)
        std::printf("| %s | %s | %s |\n", d.what, summary(d.work).c_str(),
                    summary(d.whole).c_str());
    std::printf("\nThe big disk's work is %.2f times the small one's.\n",
                median(disks[1].work) / median(disks[0].work));
    return 0;
}
