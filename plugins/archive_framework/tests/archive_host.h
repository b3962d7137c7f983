// What the archive plug-in tests share: a plug-in loaded as a host loads it, the built fixtures
// and the checks that an extracted member is a usable font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin_api/plugin_api.h"

namespace lumo::archive_test {

namespace fs = std::filesystem;

// One .sph from the build, opened with dlopen, its exports resolved by name.
class Plugin {
  public:
    explicit Plugin(const std::string& name);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    std::string path() const { return path_; }

    GetPluginInfoFn GetPluginInfo = nullptr;
    GetPluginInfoWFn GetPluginInfoW = nullptr;
    IsSupportedFn IsSupported = nullptr;
    IsSupportedWFn IsSupportedW = nullptr;
    GetArchiveInfoFn GetArchiveInfo = nullptr;
    GetArchiveInfoWFn GetArchiveInfoW = nullptr;
    GetFileInfoFn GetFileInfo = nullptr;
    GetFileInfoWFn GetFileInfoW = nullptr;
    GetFileFn GetFile = nullptr;
    GetFileWFn GetFileW = nullptr;

    // GetArchiveInfoW: the records up to the terminator, or the error code.
    int ListW(const fs::path& archive, std::vector<ArchiveEntryInfoW>& out, intptr_t offset = 0);
    int List(const fs::path& archive, std::vector<ArchiveEntryInfo>& out);
    // GetFileW with OutputMemory: the whole block.
    int ExtractW(const fs::path& archive, uint64_t position, std::vector<uint8_t>& out);
    int Extract(const fs::path& archive, uint64_t position, std::vector<uint8_t>& out);
    int ExtractToFolderW(const fs::path& archive, uint64_t position, const fs::path& folder);

  private:
    std::string path_;
    void* handle_ = nullptr;
};

// A head buffer as a host passes it: PLUGIN_HEAD_SIZE bytes, zero past the data, at an address
// whose bits 16-31 are not all clear (such an address would be taken for a file descriptor).
class HeadBuffer {
  public:
    explicit HeadBuffer(const std::vector<uint8_t>& bytes);
    void* get() { return head_; }

  private:
    std::vector<uint8_t> space_;
    uint8_t* head_;
};

std::u16string Wide(const fs::path& path);
std::string Narrow(const char16_t* text);

// A fixture from the build's generated fonts.
fs::path Fixture(const std::string& name);
std::vector<uint8_t> ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes);

// Runs a command line; returns its exit status and what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string Quote(const fs::path& path);

// ots-sanitize accepts the font file.
bool OtsAccepts(const fs::path& font);
// FreeType opens face 0 of the bytes and finds glyphs in it.
bool FreeTypeOpens(const std::vector<uint8_t>& font);
// compare_tables.py over (member, original, face index) triples; empty when all tables match.
struct Comparison {
    fs::path member;
    fs::path original;
    int index;
};
std::string CompareTables(const std::vector<Comparison>& pairs);

// big-endian helpers for building damaged inputs
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at);
uint16_t GetU16(const std::vector<uint8_t>& b, size_t at);
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v);

} // namespace lumo::archive_test
