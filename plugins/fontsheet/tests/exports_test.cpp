// The plug-in as a host sees it: a private copy of fontsheet.sph with its own fontsheet.ini,
// loaded with dlopen and called through its exports.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/platform.h"
#include "platform/tests/scratch_folder.h"
#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/tests/test_support.h"

using lumo::fontsheet_test::Fixture;
using lumo::fontsheet_test::ReadBytes;
using lumo::fontsheet_test::WriteBytes;

namespace {

std::u16string Wide(const std::string& path)
{
    return lumo::WidePath(path);
}

// Each copy adds an entry, so a test can tell one copy from none or from two. The list outlives a
// test, which is why SetUp empties it.
std::vector<std::u16string> g_clipboard;
void FakeClipboard(const char16_t* text, size_t length)
{
    g_clipboard.emplace_back(text, length);
}
// The size differs from the 640 by 480 used without settings, so a width or height taken from the
// window shows in the result.
bool FakeClient(int* width, int* height)
{
    *width = 300;
    *height = 200;
    return true;
}

// A head buffer at an address the plug-in cannot take for a file handle, as the host makes sure.
class HeadBuffer {
  public:
    // The extra 0x10000 bytes leave room to move the head up and still have PLUGIN_HEAD_SIZE bytes
    // behind it.
    explicit HeadBuffer(const std::vector<uint8_t>& bytes) : storage_(PLUGIN_HEAD_SIZE + 0x10000, 0)
    {
        head_ = storage_.data();
        if (LUMO_HEAD_IS_HANDLE(head_))
            head_ += 0x10000;
        // Longer input is cut to the head size. After shorter input, such as a bare four-byte tag,
        // the rest of the head stays zero.
        std::memcpy(head_, bytes.data(), std::min<size_t>(bytes.size(), PLUGIN_HEAD_SIZE));
    }
    uint8_t* data() { return head_; }

  private:
    // The head pointer leads into this vector, so the object has to stay where it was built; a
    // copy would still point into the first one's storage.
    std::vector<uint8_t> storage_;
    uint8_t* head_;
};

// Every test runs on a fresh fixture with its own folder and module copy, so settings written by
// one test do not reach the next. Most tests go through Draw or DrawMemory, which call the wide
// exports and pass the outcome to Take.
class Plugin : public ::testing::Test {
  protected:
    void SetUp() override
    {
        module_ = folder_.File("fontsheet.sph");
        std::filesystem::copy_file(std::string(LUMO_BIN_DIR) + "/fontsheet.sph", module_);
        handle_ = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the handle before closing it.
        ASSERT_NE(handle_, nullptr) << dlerror();
        pluginInfoW = Resolve<GetPluginInfoWFn>("GetPluginInfoW");
        pluginInfo = Resolve<GetPluginInfoFn>("GetPluginInfo");
        isSupportedW = Resolve<IsSupportedWFn>("IsSupportedW");
        isSupported = Resolve<IsSupportedFn>("IsSupported");
        pictureInfoW = Resolve<GetPictureInfoWFn>("GetPictureInfoW");
        pictureInfo = Resolve<GetPictureInfoFn>("GetPictureInfo");
        pictureW = Resolve<GetPictureWFn>("GetPictureW");
        picture = Resolve<GetPictureFn>("GetPicture");
        previewW = Resolve<GetPreviewWFn>("GetPreviewW");
        preview = Resolve<GetPreviewFn>("GetPreview");
        g_clipboard.clear();
    }
    void TearDown() override
    {
        // Tests register a host that is a local variable of their body. Clearing it here also
        // covers tests that stop early at an ASSERT, and lets the next test start without a window
        // or clipboard.
        lumo::RegisterHostServices(nullptr);
        if (handle_)
            dlclose(handle_);
    }
    // Reports a missing export by name and goes on, so one run lists all that are missing. ASSERT
    // would not compile here, because it returns without a value.
    template <typename Fn> Fn Resolve(const char* name)
    {
        void* symbol = dlsym(handle_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Fn>(symbol);
    }
    // The tests rely on each call replacing the earlier text, and on the plug-in reading the file
    // again at its next call without being reloaded.
    void Settings(const std::string& text) { folder_.Write("fontsheet.ini", text); }

    // One picture or preview; the blocks are checked against the bitmap pair and copied out.
    struct Picture {
        int code = -100;
        BitmapInfoHeader header{};
        std::vector<uint8_t> pixels;
        uint32_t Pixel(int x, int y) const // top-down coordinates
        {
            // Rows are padded to a multiple of four bytes: a width of 121 needs 363 bytes and
            // takes 364, while 300 needs 900 and takes no padding.
            const size_t stride = (3 * static_cast<size_t>(header.biWidth) + 3) & ~size_t(3);
            // The last row comes first in memory. At a height of 480, y = 0 reads stored row 479
            // and y = 479 reads stored row 0.
            const uint8_t* p = pixels.data() + (header.biHeight - 1 - y) * stride + 3 * x;
            // A pixel is stored as blue, green, red; the result is 0xRRGGBB, the order in which
            // the tests write their colours.
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    };
    // Takes ownership of both blocks after a success: it copies their contents and frees them, so
    // the handles are dead afterwards. With any other code it returns before touching them, since
    // Draw may pass placeholder values then.
    Picture Take(int code, HLOCAL info, HLOCAL bits)
    {
        Picture result;
        result.code = code;
        if (code != ResultOk)
            return result;
        // Exactly the 40 bytes of the header, as a 24-bit bitmap needs no colour table behind it.
        EXPECT_EQ(LocalSize(info), 40u);
        std::memcpy(&result.header, LocalLock(info), 40);
        EXPECT_EQ(LocalUnlock(info), 0); // handed over unlocked
        const BitmapInfoHeader& h = result.header;
        const size_t stride = (3 * static_cast<size_t>(h.biWidth) + 3) & ~size_t(3);
        // The block must hold the padded rows and nothing more: 640 by 480 gives 1920 bytes a row
        // and 921600 in all.
        EXPECT_EQ(LocalSize(bits), stride * h.biHeight);
        const uint8_t* p = static_cast<const uint8_t*>(LocalLock(bits));
        result.pixels.assign(p, p + LocalSize(bits));
        LocalUnlock(bits);
        EXPECT_EQ(LocalFree(info), nullptr);
        EXPECT_EQ(LocalFree(bits), nullptr);
        return result;
    }
    Picture Draw(const std::string& path, bool asPreview = false, intptr_t offset = 0)
    {
        // Two different non-null markers, so that a failing call that writes anything, even null,
        // is noticed below.
        HLOCAL info = reinterpret_cast<HLOCAL>(0x1), bits = reinterpret_cast<HLOCAL>(0x2);
        const std::u16string name = Wide(path);
        const int code =
            (asPreview ? previewW : pictureW)(name.c_str(), offset, InputFile, &info, &bits, nullptr, 0);
        if (code != ResultOk) {
            // Nothing is handed over on failure.
            EXPECT_EQ(info, reinterpret_cast<HLOCAL>(0x1));
            EXPECT_EQ(bits, reinterpret_cast<HLOCAL>(0x2));
        }
        return Take(code, info, bits);
    }
    Picture DrawMemory(const std::vector<uint8_t>& bytes, bool asPreview = false)
    {
        HLOCAL info = nullptr, bits = nullptr;
        // For memory input the name parameter carries the address of the bytes and the offset
        // parameter their count, so both change meaning with the input kind.
        const int code = (asPreview ? previewW : pictureW)(reinterpret_cast<const char16_t*>(bytes.data()),
                                                           static_cast<intptr_t>(bytes.size()), InputMemory,
                                                           &info, &bits, nullptr, 0);
        return Take(code, info, bits);
    }

    lumo::ScratchFolder folder_;
    std::string module_;
    void* handle_ = nullptr;
    GetPluginInfoWFn pluginInfoW = nullptr;
    GetPluginInfoFn pluginInfo = nullptr;
    IsSupportedWFn isSupportedW = nullptr;
    IsSupportedFn isSupported = nullptr;
    GetPictureInfoWFn pictureInfoW = nullptr;
    GetPictureInfoFn pictureInfo = nullptr;
    GetPictureWFn pictureW = nullptr;
    GetPictureFn picture = nullptr;
    GetPreviewWFn previewW = nullptr;
    GetPreviewFn preview = nullptr;
};

} // namespace

TEST_F(Plugin, ExportsExactlyTheTenImageFunctions)
{
    FILE* nm = popen(("nm -D --defined-only '" + module_ + "'").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[400] = {};
        // A line holds address, type letter and name. The address is skipped and not counted, so a
        // full match returns 2. The letters let through stand for code, data and weak symbols;
        // lines of other types are passed over.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 &&
            (type == 'T' || type == 'W' || type == 'D' || type == 'B' || type == 'V' || type == 'i'))
            exported.insert(name);
    }
    pclose(nm);
    const std::set<std::string> expected = {
        "GetPluginInfo",   "GetPluginInfoW", "IsSupported", "IsSupportedW", "GetPictureInfo",
        "GetPictureInfoW", "GetPicture",     "GetPictureW", "GetPreview",   "GetPreviewW"};
    // Comparing whole sets catches an export too many as well as one that is missing.
    EXPECT_EQ(exported, expected);
}

TEST_F(Plugin, PluginInfoFollowsTheCollectionSwitch)
{
    char16_t text[64];
    // The result counts characters without the terminator, so "00IN" gives 4.
    EXPECT_EQ(pluginInfoW(0, text, PLUGIN_TYPE_CAPACITY), 4);
    EXPECT_EQ(std::u16string(text), u"00IN");
    EXPECT_EQ(pluginInfoW(1, text, 64), 18);
    EXPECT_EQ(std::u16string(text), u"fontsheet by.Vemlo");
    EXPECT_EQ(pluginInfoW(2, text, 64), 11);
    EXPECT_EQ(std::u16string(text), u"*.ttf;*.otf");
    pluginInfoW(3, text, 64);
    EXPECT_EQ(std::u16string(text), u"フォントファイル(ttf,otf)");
    // The module stays loaded here: the longer lists below must come from the changed file alone.
    Settings("[SystemSetting]\nProcTTC=on\n");
    pluginInfoW(2, text, 64);
    EXPECT_EQ(std::u16string(text), u"*.ttf;*.otf;*.ttc");
    pluginInfoW(3, text, 64);
    EXPECT_EQ(std::u16string(text), u"フォントファイル(ttf,otf,ttc)");
    // Cut to the capacity with its terminator.
    EXPECT_EQ(pluginInfoW(1, text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"fon");
    // Numbers out of range write nothing.
    for (int index : {4, 200, -1}) {
        text[0] = u'#';
        EXPECT_EQ(pluginInfoW(index, text, 64), 0);
        EXPECT_EQ(text[0], u'#');
    }
    char bytes[64];
    // Five bytes are just enough for the four characters and their terminator. The collection
    // switch is still on from above, so the file type text below includes ttc.
    EXPECT_EQ(pluginInfo(0, bytes, 5), 4);
    EXPECT_STREQ(bytes, "00IN");
    // The expected text is written in UTF-8, so it can be compared only where the locale uses that
    // too. The length counts bytes, not characters.
    if (lumo::AnsiIsUtf8()) {
        EXPECT_EQ(pluginInfo(3, bytes, 64), static_cast<int>(std::strlen("フォントファイル(ttf,otf,ttc)")));
        EXPECT_STREQ(bytes, "フォントファイル(ttf,otf,ttc)");
    }
    bytes[0] = '#';
    EXPECT_EQ(pluginInfo(4, bytes, 64), 0);
    EXPECT_EQ(bytes[0], '#');
}

TEST_F(Plugin, IsSupportedReadsTheHeadBufferOrTheFile)
{
    // The content decides, not the name: this tag is accepted under a .txt name, while the next
    // one is refused under .ttf.
    HeadBuffer cff({'O', 'T', 'T', 'O'});
    EXPECT_EQ(isSupportedW(u"whatever.txt", cff.data()), 1);
    EXPECT_EQ(isSupported("whatever.txt", cff.data()), 1);
    HeadBuffer apple({'t', 'r', 'u', 'e'});
    EXPECT_EQ(isSupportedW(u"x.ttf", apple.data()), 0);

    // The collection's first face must have TrueType outlines, and collections must be on.
    const std::vector<uint8_t> pair = ReadBytes(Fixture("pair.ttc"));
    // The same buffer is asked about before and after the switch is set, so the change from 0 to 1
    // can come only from the setting. The other collection stays refused with the switch on,
    // because of its first face.
    HeadBuffer pairHead(pair);
    HeadBuffer cffHead(ReadBytes(Fixture("cfffirst.ttc")));
    EXPECT_EQ(isSupportedW(nullptr, pairHead.data()), 0);
    Settings("[SystemSetting]\nProcTTC=true\n");
    EXPECT_EQ(isSupportedW(nullptr, pairHead.data()), 1);
    EXPECT_EQ(isSupportedW(nullptr, cffHead.data()), 0);

    // A handle: the bytes are read from its position, and it stays open.
    const std::string file = folder_.File("probe.bin");
    WriteBytes(file, pair);
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(isSupportedW(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(fd))), 1);
    EXPECT_NE(lseek(fd, 0, SEEK_CUR), 0);
    // From byte 1 the collection's tag is no longer in front, so the file accepted above is now
    // refused. A probe that went back to the start would still accept it.
    lseek(fd, 1, SEEK_SET);
    EXPECT_EQ(isSupportedW(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(fd))), 0);
    close(fd);
    // A value like 0x1234 is a handle, here one that is not open.
    EXPECT_EQ(isSupportedW(nullptr, reinterpret_cast<void*>(0x1234)), 0);
}

TEST_F(Plugin, PictureInfoReadsTheHeadOnly)
{
    // Twelve bytes of a TrueType header are enough: the font itself is not read.
    const std::string head = folder_.File("head.ttf");
    // The first four bytes are the TrueType version tag and the rest is filler. The 14 bytes leave
    // room to test the limit: from offset 3 only 11 remain, one short of the twelve needed.
    WriteBytes(head, {0, 1, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 0xFF, 0xFF});
    PictureInfo info;
    // Filled with a pattern first, so that a field the call forgets to set does not pass as zero
    // or null.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(pictureInfoW(Wide(head).c_str(), 0, InputFile, &info), ResultOk);
    EXPECT_EQ(info.left, 0);
    EXPECT_EQ(info.top, 0);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.xDensity, 0);
    EXPECT_EQ(info.yDensity, 0);
    EXPECT_EQ(info.colorDepth, 24);
    EXPECT_EQ(info.textInfo, nullptr);
    EXPECT_EQ(pictureInfo(head.c_str(), 0, InputFile, &info), ResultOk);
    EXPECT_EQ(pictureInfoW(Wide(head).c_str(), 3, InputFile, &info), ResultUnsupported); // 11 bytes left
    EXPECT_EQ(pictureInfoW(Wide(folder_.File("missing.ttf")).c_str(), 0, InputFile, &info), ResultReadError);
    // The bytes not listed are zero. The array is exactly as long as the shortest accepted head,
    // and passing 11 for its length below tests the other side of that limit.
    const uint8_t memory[12] = {'O', 'T', 'T', 'O'};
    EXPECT_EQ(pictureInfoW(reinterpret_cast<const char16_t*>(memory), 12, InputMemory, &info), ResultOk);
    EXPECT_EQ(pictureInfoW(reinterpret_cast<const char16_t*>(memory), 11, InputMemory, &info),
              ResultUnsupported);
    // Any nonzero input kind counts as memory.
    EXPECT_EQ(pictureInfoW(reinterpret_cast<const char16_t*>(memory), 12, 5, &info), ResultOk);

    // Size 0: the active window's client size, reported even where the picture falls back.
    Settings("[ViewSetting]\nBmpWidth=0\nBmpHeight=-3\n");
    // With no host registered there is no window to ask, so the width of 0 becomes 640. The height
    // of -3 is reported as it stands.
    ASSERT_EQ(pictureInfoW(Wide(head).c_str(), 0, InputFile, &info), ResultOk);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, -3);
    const lumo::HostServices host{&FakeClipboard, &FakeClient};
    lumo::RegisterHostServices(&host);
    ASSERT_EQ(pictureInfoW(Wide(head).c_str(), 0, InputFile, &info), ResultOk);
    EXPECT_EQ(info.width, 300);
    const Picture drawn = Draw(lumo::fontsheet_test::kDejaVuSans);
    ASSERT_EQ(drawn.code, ResultOk);
    EXPECT_EQ(drawn.header.biWidth, 300);
    // Only a size of 0 asks the window, so its height of 200 is not used. The picture replaces -3
    // with 480, although the info call reports -3.
    EXPECT_EQ(drawn.header.biHeight, 480);
}

TEST_F(Plugin, PictureIsTheBitmapPair)
{
    const Picture p = Draw(lumo::fontsheet_test::kDejaVuSans);
    ASSERT_EQ(p.code, ResultOk);
    EXPECT_EQ(p.header.biSize, 40u);
    EXPECT_EQ(p.header.biWidth, 640);
    EXPECT_EQ(p.header.biHeight, 480);
    EXPECT_EQ(p.header.biPlanes, 1);
    EXPECT_EQ(p.header.biBitCount, 24);
    EXPECT_EQ(p.header.biCompression, 0u);
    // Zero is allowed for uncompressed bitmaps; the size follows from the width, height and row
    // padding.
    EXPECT_EQ(p.header.biSizeImage, 0u);
    EXPECT_EQ(p.header.biXPelsPerMeter, 0);
    EXPECT_EQ(p.header.biClrUsed, 0u);
    // White paper, black ink near the top left (the name), bottom-up rows.
    EXPECT_EQ(p.Pixel(639, 479), 0xFFFFFFu);
    // Counts pure black pixels in an area of 196 by 42 near the top. If the rows were stored
    // top-down, this area would show the bottom of the sheet instead.
    int dark = 0;
    for (int y = 8; y < 50; ++y)
        for (int x = 4; x < 200; ++x)
            dark += p.Pixel(x, y) == 0x000000u;
    EXPECT_GT(dark, 200);

    // Memory input and a font further into a file give the same picture.
    const std::vector<uint8_t> bytes = ReadBytes(lumo::fontsheet_test::kDejaVuSans);
    // The comparison covers the whole block, so any padding bytes must be the same from call to
    // call too.
    EXPECT_EQ(DrawMemory(bytes).pixels, p.pixels);
    // The filler is no font header, so the picture can match only if reading starts at the offset
    // of 100.
    std::vector<uint8_t> embedded(100, 0x11);
    embedded.insert(embedded.end(), bytes.begin(), bytes.end());
    const std::string file = folder_.File("embedded.bin");
    WriteBytes(file, embedded);
    EXPECT_EQ(Draw(file, false, 100).pixels, p.pixels);
    // Leaves the last 11 bytes of the file, one fewer than a header needs.
    EXPECT_EQ(Draw(file, false, static_cast<intptr_t>(embedded.size()) - 11).code, ResultUnsupported);
    EXPECT_EQ(Draw(folder_.File("missing.ttf")).code, ResultReadError);

    // The 8-bit form takes a file name in the locale's character set.
    HLOCAL info = nullptr, bits = nullptr;
    // Called directly because Draw uses the wide exports only; Take then checks and frees the
    // blocks in the same way.
    EXPECT_EQ(picture(lumo::fontsheet_test::kDejaVuSans.c_str(), 0, InputFile, &info, &bits, nullptr, 0),
              ResultOk);
    EXPECT_EQ(Take(ResultOk, info, bits).pixels, p.pixels);
}

TEST_F(Plugin, RefusedFonts)
{
    // Recognised by its header but not a font the engine can load.
    std::vector<uint8_t> junk(400, 0);
    // The tag gets the data past the header check, but the zeros after it describe no tables, so
    // the refusal has to come from loading the font.
    junk[0] = 'O', junk[1] = 'T', junk[2] = 'T', junk[3] = 'O';
    EXPECT_EQ(DrawMemory(junk).code, ResultUnsupported);
    EXPECT_EQ(DrawMemory(junk, true).code, ResultUnsupported);
    EXPECT_EQ(DrawMemory({0, 1, 0}).code, ResultUnsupported);
    // A full name with a line break stops the picture but not the preview.
    EXPECT_EQ(Draw(Fixture("linebreak.ttf")).code, ResultUnsupported);
    // The preview must be drawn from the same file, which shows that the refusal above is a rule
    // of the picture and not a failure to load the font.
    EXPECT_EQ(Draw(Fixture("linebreak.ttf"), true).code, ResultOk);
    // Fonts without a naming table are drawn.
    EXPECT_EQ(Draw(Fixture("noname.ttf")).code, ResultOk);
    EXPECT_EQ(Draw(Fixture("plain.otf")).code, ResultOk);
}

TEST_F(Plugin, OddFontsRefusedAsBefore)
{
    // Takes the bytes by value and returns the changed copy, so the fonts read below stay intact
    // for the other cases.
    auto header = [](std::vector<uint8_t> bytes, const char* tag) {
        std::memcpy(bytes.data(), tag, 4);
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        // The smaller of the two sizes is used because resize would otherwise pad a short font
        // with zeros.
        bytes.resize(std::min(bytes.size(), size));
        return bytes;
    };
    const std::vector<uint8_t> terminus = ReadBytes("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
    const std::vector<uint8_t> mono = ReadBytes(Fixture("bitmapmono.ttf"));
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"terminus", terminus, ResultOk},
        {"bitmapmono", mono, ResultOk},
        // The tag of bitmap-only fonts of another platform is not one the probe knows.
        {"terminus as true", header(terminus, "true"), ResultUnsupported},
        {"bitmapmono as true", header(mono, "true"), ResultUnsupported},
        {"terminus as OTTO", header(terminus, "OTTO"), ResultUnsupported},
        {"terminus cut after its directory", cut(terminus, 300), ResultUnsupported},
        {"bitmapmono cut in half", cut(mono, mono.size() / 2),
         ResultOk}, // its strikes are lost, not its names
    };
    for (const auto& c : cases) {
        // Picture and preview must give the same code for every case. A mismatch is reported with
        // the case's label and the remaining cases still run.
        EXPECT_EQ(DrawMemory(c.bytes).code, c.code) << c.what;
        EXPECT_EQ(DrawMemory(c.bytes, true).code, c.code) << c.what << " (preview)";
    }
}

TEST_F(Plugin, CollectionsShowTheirFirstFace)
{
    EXPECT_EQ(Draw(Fixture("pair.ttc")).code, ResultUnsupported);
    Settings("[SystemSetting]\nProcTTC=1\n[ViewSetting]\nCopyFontName=on\n");
    const Picture first = Draw(Fixture("pair.ttc"));
    ASSERT_EQ(first.code, ResultOk);
    // The first face of the collection must draw exactly like this single font, so taking another
    // face would show in the pixels.
    EXPECT_EQ(first.pixels, Draw(Fixture("vfamily.ttf")).pixels);
    EXPECT_EQ(Draw(Fixture("cfffirst.ttc")).code, ResultUnsupported);
    // The preview takes collections only when the switch reads "ON".
    EXPECT_EQ(Draw(Fixture("pair.ttc"), true).code, ResultUnsupported);
    // The picture accepted "1" above, the preview does not. Mixed case is enough for the preview,
    // so the comparison there must go on ignoring case.
    Settings("[SystemSetting]\nProcTTC=On\n");
    EXPECT_EQ(Draw(Fixture("pair.ttc"), true).code, ResultOk);
}

TEST_F(Plugin, ClipboardGetsTheChosenTexts)
{
    const lumo::HostServices host{&FakeClipboard, &FakeClient};
    lumo::RegisterHostServices(&host);
    struct Case {
        const char* settings;
        std::u16string expected;
    };
    const Case cases[] = {
        {"CopyFontName=on\nCopyCopyright=on\n", u"Vemtest Book\nFirst line\n"},
        {"CopyVersion=1\n", u"Version 1.000"},
        {"CopyFontName=TRUE\nCopyVersion=on\n", u"Vemtest Book Version 1.000"},
        {"CopyVersion=on\nCopyCopyright=on\n", u"Version 1.000\nFirst line\n"},
    };
    for (const Case& c : cases) {
        // The version and copyright are read for the clipboard even when the sheet hides them.
        Settings(std::string("[SystemSetting]\n") + c.settings +
                 "[ViewSetting]\nVersionPt=0\nCopyrightPt=0\n");
        // Removes the entry of the previous case, so the count of one below belongs to this
        // drawing.
        g_clipboard.clear();
        ASSERT_EQ(Draw(Fixture("vfamily.ttf")).code, ResultOk);
        ASSERT_EQ(g_clipboard.size(), 1u) << c.settings;
        EXPECT_EQ(g_clipboard[0], c.expected) << c.settings;
    }
    // Nothing is copied with all switches off, by the preview, or when the picture fails.
    Settings("");
    g_clipboard.clear();
    ASSERT_EQ(Draw(Fixture("vfamily.ttf")).code, ResultOk);
    Settings("[SystemSetting]\nCopyFontName=on\n");
    ASSERT_EQ(Draw(Fixture("vfamily.ttf"), true).code, ResultOk);
    ASSERT_EQ(Draw(Fixture("linebreak.ttf")).code, ResultUnsupported);
    // The list is not emptied between the three drawings, so this one check covers them all. The
    // switch was on for the last two, which leaves the preview and the failure as the reasons for
    // copying nothing.
    EXPECT_TRUE(g_clipboard.empty());
}

TEST_F(Plugin, BackgroundAndPreviewSize)
{
    Settings("[ViewSetting]\nBGColor=PINK\nFontColor=PINK\n[PreviewSetting]\nBGColor=PINK\n");
    const Picture sheet = Draw(lumo::fontsheet_test::kDejaVuSans);
    ASSERT_EQ(sheet.code, ResultOk);
    // The same word gives different papers: black in the picture, not the white it has without
    // settings, and white in the preview.
    EXPECT_EQ(sheet.Pixel(639, 479), 0x000000u);
    const Picture small = Draw(lumo::fontsheet_test::kDejaVuSans, true);
    ASSERT_EQ(small.code, ResultOk);
    EXPECT_EQ(small.header.biWidth, 120);
    EXPECT_EQ(small.header.biHeight, 90);
    EXPECT_EQ(small.Pixel(0, 0), 0xFFFFFFu);
    // The preview takes its size as it stands: 0 makes no canvas.
    Settings("[PreviewSetting]\nBmpWidth=0\n");
    // This code differs from the one for an oversized picture below, so the two failures have to
    // stay apart.
    EXPECT_EQ(Draw(lumo::fontsheet_test::kDejaVuSans, true).code, ResultMemoryError);
    // A picture too large for memory is refused without handing anything over.
    Settings("[ViewSetting]\nBmpWidth=2000000000\nBmpHeight=2000000000\n");
    // One row alone takes 6,000,000,000 bytes, more than 32 bits can count, and the whole picture
    // about 1.2e19, more than a signed 64-bit number holds. The size must be checked without
    // overflowing; Draw confirms that both handles are left alone.
    EXPECT_EQ(Draw(lumo::fontsheet_test::kDejaVuSans).code, ResultNoMemory);
}
