// Scratch folders and byte helpers for the pack tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/packs/pack_file.h"

// Gives each test its own scratch folder, made in SetUp and deleted with its contents in TearDown.
// Text sources go in by relative path, a PackBuilder turns them into a pack that is loaded back,
// and the byte helpers take full paths so a test can read a pack, patch it with put and write it
// back.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so this must be a writable array, not a pointer to
    // a literal.
    char tmpl[] = "/tmp/dusk_packs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string file(const std::string& rel) const { return dir + "/" + rel; }

  void write_file(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file(rel)).parent_path());
    std::ofstream(file(rel), std::ios::binary) << text;
  }

  std::vector<uint8_t> read_bytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Sets a file's last write time to whole seconds since 1970.
  void set_time(const std::string& rel, int64_t seconds) const {
    // file_clock need not count from 1970, so the seconds are converted from system time.
    auto sys = std::chrono::sys_time<std::chrono::seconds>(std::chrono::seconds(seconds));
    std::filesystem::last_write_time(file(rel), std::chrono::file_clock::from_sys(sys));
  }

  // Writes the builder as name.pack in the scratch folder and loads it.
  void write_and_load(PackBuilder& b, const std::string& name, PackFile& pack) const {
    uint64_t size = 0;
    std::string error;
    // A failed ASSERT returns only from this helper; the calling test runs on with pack not
    // loaded.
    ASSERT_TRUE(b.write(pack_path(dir, name), dir, 0, size, error)) << error;
    ASSERT_TRUE(load_pack_file(pack_path(dir, name), pack, error)) << error;
  }

  std::string dir;
};

// The vector must already hold at + sizeof(T) bytes, as nothing grows: a uint32_t at 6 overwrites
// bytes 6 to 9. memcpy allows unaligned offsets.
template <typename T>
inline void put(std::vector<uint8_t>& bytes, uint64_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
inline T get(const std::vector<uint8_t>& bytes, uint64_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}
