// The fuzzed paths, callable from libFuzzer entry points and from the regression test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skein::fuzz {

// Bytes as the terminal would give them, through key decoding into the whole program.
void keys_and_main_loop(const std::uint8_t* data, std::size_t size);
// Bytes as directory names, through the DOS name mapping and the catalogue.
void name_mapping(const std::uint8_t* data, std::size_t size);
// Bytes as a sender writes them on its status channel, through the reader to the screen.
void status_channel(const std::uint8_t* data, std::size_t size);

// Bytes as sz writes them on its standard error, through the parser of its progress.
void sz_output(const std::uint8_t* data, std::size_t size);

// Bytes as two host file names, through the Amiga name rules of every destination.
void amiga_names(const std::uint8_t* data, std::size_t size);

// A disk image with a file or two, damaged where the bytes say, into the image reader and writer.
void adf_image(const std::uint8_t* data, std::size_t size);
// An RDB disk with two partitions, damaged where the bytes say, into the partition reader, the
// volume reader and the writer.
void hard_disk(const std::uint8_t* data, std::size_t size);

} // namespace skein::fuzz
