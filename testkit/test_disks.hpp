// Disks as the tests make them: volumes on devices in memory, files put by path and read
// back through the full check.
#pragma once

#include "disk/block_device.hpp"
#include "disk/volume_check.hpp"
#include "disk/volume_lookup.hpp"
#include "disk/volume_write.hpp"
#include "rdb_writer.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A volume and the memory device it lives on.
struct Disk {
    std::unique_ptr<sender::MemoryDevice> device;
    sender::amigados::Volume img;
    // Every change written to the device, then the device's bytes.
    const std::vector<std::uint8_t>& bytes();
};

const sender::amigados::Date when{17000, 600, 25};

// A fresh volume of `blocks` blocks of `block_size` bytes, "DOS" and `flags`.
Disk formatted(std::uint32_t blocks, std::uint8_t flags, std::uint32_t block_size = 512,
               const std::string& label = "Test");
// The volume at `geometry` of `bytes`, or nothing with `error` set.
std::optional<Disk> reopen(const std::vector<std::uint8_t>& bytes,
                           sender::amigados::Geometry geometry, std::string& error);

// Puts `contents` at `path` ("Drawer/Sub/name", drawers made where missing).
std::string put(sender::amigados::Volume& img, const std::string& path, const std::string& contents,
                bool reuse_replaced = true);

// Bytes that differ from file to file and from seed to seed.
std::string pattern(std::size_t n, unsigned seed);

using Files = std::map<std::string, std::string>; // path to contents

// The files on the volume after the full check passes (every block, the bitmap against the
// tree), by path; a failure of the check fails the test.
Files own_read(const sender::amigados::Volume& img);

// A test failure for each fault the tests' own check, which shares no code with send.exe's,
// finds in the volume at `geometry` of the disk in `bytes`.
void expect_sound(const std::vector<std::uint8_t>& bytes,
                  const sender::amigados::Geometry& geometry);

// Writes `bytes` to a new file under /tmp and returns its path.
std::string write_temp(const std::vector<std::uint8_t>& bytes);

} // namespace test
