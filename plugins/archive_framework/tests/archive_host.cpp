/*
 * Drives a built plug-in the way a host does and gives tests the means to judge what it returns.
 * The shared object is loaded at run time and its exports are called through pointers looked up by
 * name; the listing and member blocks they hand back are copied into vectors and freed here, so
 * tests own plain data. Extracted fonts can then go to an external sanitizer, to FreeType or to a
 * table-comparing script. Big-endian helpers read and patch fields in byte vectors.
 */
#include "plugins/archive_framework/tests/archive_host.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/platform.h"

namespace lumo::archive_test {

// A failed load leaves handle_ null and skips the symbol look-ups, so the handle must be checked
// before an export is called.
Plugin::Plugin(const std::string& name) : path_(std::string(LUMO_BIN_DIR) + "/" + name + ".sph")
{
    // RTLD_NOW makes an unresolved symbol fail the load here instead of a later call; RTLD_LOCAL
    // keeps the exports, which have the same names in each plug-in, out of global symbol look-up.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        return;
    // The cast takes its type from the member being filled; an export the plug-in lacks leaves
    // that member null.
    const auto get = [&](auto& fn, const char* symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle_, symbol));
    };
    get(GetPluginInfo, "GetPluginInfo");
    get(GetPluginInfoW, "GetPluginInfoW");
    get(IsSupported, "IsSupported");
    get(IsSupportedW, "IsSupportedW");
    get(GetArchiveInfo, "GetArchiveInfo");
    get(GetArchiveInfoW, "GetArchiveInfoW");
    get(GetFileInfo, "GetFileInfo");
    get(GetFileInfoW, "GetFileInfoW");
    get(GetFile, "GetFile");
    get(GetFileW, "GetFileW");
}

Plugin::~Plugin()
{
    if (handle_)
        dlclose(handle_);
}

// The extra 64 KiB leaves room for a full head at either start address. Input shorter than
// PLUGIN_HEAD_SIZE stays padded with zeros, longer input is cut.
HeadBuffer::HeadBuffer(const std::vector<uint8_t>& bytes) : space_(0x10000 + PLUGIN_HEAD_SIZE, 0)
{
    // Of two addresses 64 KiB apart at least one has a bit set in bits 16-31.
    head_ = LUMO_HEAD_IS_HANDLE(space_.data()) ? space_.data() + 0x10000 : space_.data();
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), PLUGIN_HEAD_SIZE), head_);
}

std::u16string Wide(const fs::path& path)
{
    return lumo::WidePath(path.string());
}

std::string Narrow(const char16_t* text)
{
    return lumo::WideToAnsi(text);
}

// On failure `out` stays empty and no block is freed.
int Plugin::ListW(const fs::path& archive, std::vector<ArchiveEntryInfoW>& out, intptr_t offset)
{
    out.clear();
    HLOCAL list = nullptr;
    const int rc = GetArchiveInfoW(Wide(archive).c_str(), offset, InputFile, &list);
    if (rc != ResultOk)
        return rc;
    const auto* records = static_cast<const ArchiveEntryInfoW*>(LocalLock(list));
    // The walk ends at the first record with an empty method, as NewListing leaves one after the
    // last member; the block's size bounds it should that record be absent.
    const size_t capacity = LocalSize(list) / sizeof(ArchiveEntryInfoW);
    for (size_t i = 0; i < capacity && records[i].method[0]; ++i)
        out.push_back(records[i]);
    LocalUnlock(list);
    LocalFree(list);
    return rc;
}

int Plugin::List(const fs::path& archive, std::vector<ArchiveEntryInfo>& out)
{
    out.clear();
    HLOCAL list = nullptr;
    const int rc = GetArchiveInfo(archive.c_str(), 0, InputFile, &list);
    if (rc != ResultOk)
        return rc;
    const auto* records = static_cast<const ArchiveEntryInfo*>(LocalLock(list));
    const size_t capacity = LocalSize(list) / sizeof(ArchiveEntryInfo);
    for (size_t i = 0; i < capacity && records[i].method[0]; ++i)
        out.push_back(records[i]);
    LocalUnlock(list);
    LocalFree(list);
    return rc;
}

// Takes ownership of the block: it is freed here and the handle is dead afterwards. LocalSize
// alone decides how many bytes are copied.
static void TakeBlock(HLOCAL block, std::vector<uint8_t>& out)
{
    const auto* bytes = static_cast<const uint8_t*>(LocalLock(block));
    out.assign(bytes, bytes + LocalSize(block));
    LocalUnlock(block);
    LocalFree(block);
}

int Plugin::ExtractW(const fs::path& archive, uint64_t position, std::vector<uint8_t>& out)
{
    out.clear();
    HLOCAL block = nullptr;
    // With OutputMemory the destination argument is the address of an HLOCAL, which receives the
    // new block.
    const int rc = GetFileW(Wide(archive).c_str(), static_cast<intptr_t>(position), &block,
                            InputFile | OutputMemory, nullptr, 0);
    if (rc == ResultOk)
        TakeBlock(block, out);
    return rc;
}

int Plugin::Extract(const fs::path& archive, uint64_t position, std::vector<uint8_t>& out)
{
    out.clear();
    HLOCAL block = nullptr;
    const int rc = GetFile(archive.c_str(), static_cast<intptr_t>(position), &block, InputFile | OutputMemory,
                           nullptr, 0);
    if (rc == ResultOk)
        TakeBlock(block, out);
    return rc;
}

int Plugin::ExtractToFolderW(const fs::path& archive, uint64_t position, const fs::path& folder)
{
    // A named string, because the export takes a mutable pointer and the text must live through
    // the call.
    std::u16string wideFolder = Wide(folder);
    return GetFileW(Wide(archive).c_str(), static_cast<intptr_t>(position), wideFolder.data(),
                    InputFile | OutputFolder, nullptr, 0);
}

fs::path Fixture(const std::string& name)
{
    return fs::path(ARCHIVE_FIXTURES) / name;
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns the exit code, or -1 if the pipe could not be opened or the command did not exit
// normally. Error output is merged into `output`.
int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    std::array<char, 4096> chunk;
    size_t n;
    // Reads to end of file before pclose, so a command with much output is not cut off while still
    // writing.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        text.append(chunk.data(), n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word of the path. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string Quote(const fs::path& path)
{
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A sanitizer that is not installed also yields false, since the shell then exits with 127.
bool OtsAccepts(const fs::path& font)
{
    return RunCommand("ots-sanitize " + Quote(font)) == 0;
}

bool FreeTypeOpens(const std::vector<uint8_t>& font)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0;
    if (ok) {
        // Glyph 1 is loaded, so at least two glyphs are needed; FT_LOAD_NO_SCALE works without a
        // character size being set.
        ok = face->num_glyphs > 1 && FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE) == 0;
        // The face goes before its library, and `font` must outlive it because FreeType reads the
        // caller's bytes in place.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

// An empty result means that all pairs matched; otherwise it holds the exit status and the
// script's output. One run covers all pairs, three arguments each.
std::string CompareTables(const std::vector<Comparison>& pairs)
{
    std::string command = std::string("/usr/bin/python3 ") + LUMO_SOURCE_DIR +
                          "/plugins/archive_framework/tests/compare_tables.py";
    for (const Comparison& c : pairs)
        command += " " + Quote(c.member) + " " + Quote(c.original) + " " + std::to_string(c.index);
    std::string output;
    const int status = RunCommand(command, &output);
    return status == 0 ? std::string() : "status " + std::to_string(status) + ": " + output;
}

// Big-endian: 00 01 00 00 gives 0x00010000. The caller ensures that at + 3 is inside the vector,
// as nothing is checked here.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

uint16_t GetU16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // The shifts run 24, 16, 8, 0, so the high byte lands first.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

} // namespace lumo::archive_test
