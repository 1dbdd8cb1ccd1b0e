// How long adding an 800 KB file to a double-density disk image takes: the work in memory
// (check the disk, put the file in), and send.exe end to end with its flushes.
// Usage: adf_bench SEND_EXE. Prints a Markdown table; figures are medians with min and max.
#include "disk/volume_check.hpp"
#include "disk_timing.hpp"
#include "put_bytes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sender::amigados;
using bench::Clock;
using bench::ms_since;
using bench::summary;

constexpr std::size_t file_size = std::size_t{800} * 1024;

// A disk with a few small files on it already, as a user's would have.
std::vector<std::uint8_t> used_disk() {
    sender::MemoryDevice device(std::vector<std::uint8_t>(dd_blocks * floppy_block_size));
    Volume img = Volume::format(device, {}, 1, "Bench", {1, 0, 0});
    for (int i = 0; i < 8; ++i)
        test::put_bytes(img, {}, "file" + std::to_string(i), std::vector<std::uint8_t>(3000, 1),
                        true);
    return device.bytes();
}

double in_memory(const std::vector<std::uint8_t>& disk, const std::vector<std::uint8_t>& file) {
    const auto start = Clock::now();
    std::string error;
    sender::MemoryDevice device(disk);
    auto img = Volume::open(device, {}, error);
    if (!img || !check_volume(*img, error, false) ||
        !test::put_bytes(*img, {}, "big.bin", file, true).empty())
        std::abort();
    return ms_since(start);
}

double end_to_end(const char* send_exe, const std::string& dir,
                  const std::vector<std::uint8_t>& disk) {
    const std::string image = dir + "/bench.adf";
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()),
               static_cast<std::streamsize>(disk.size()));
    return bench::time_send(send_exe, dir + "/big.bin", {"SKEINPORT_DEST=" + image});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: adf_bench SEND_EXE\n", stderr);
        return 2;
    }
    const std::vector<std::uint8_t> disk = used_disk();
    std::vector<std::uint8_t> file(file_size);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(i * 13);

    std::vector<double> memory, whole;
    for (int i = 0; i < 30; ++i)
        memory.push_back(in_memory(disk, file));
    char tmpl[] = "/tmp/skein-adf-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/big.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    for (int i = 0; i < 10; ++i)
        whole.push_back(end_to_end(argv[1], dir, disk));
    unlink((dir + "/bench.adf").c_str());
    unlink((dir + "/big.bin").c_str());
    rmdir(dir.c_str());

    std::printf("\nAdding an 800 KB file to a double-density disk image:\n\n");
    std::printf("| step | time |\n|---|---|\n");
    std::printf("| check the disk and put the file in, in memory | %s |\n",
                summary(memory).c_str());
    std::printf("| send.exe end to end, flushes included | %s |\n", summary(whole).c_str());
    return 0;
}
