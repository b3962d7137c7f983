/*
 * Checks the key bindings from the bottom up: single key names, then whole binding texts, then
 * tables built from an INI file, and last the hint text for a command. The table tests write a
 * [KeySetting] section into a scratch folder, build the accelerator table from it and either
 * compare the entries in order or ask Translate what a key press would do. Commands appear as
 * plain numbers; the section text in each test shows which key they belong to.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/core/key_bindings.h"
#include "platform/tests/scratch_folder.h"

using namespace lumo;

namespace {

// Cuts each unit to one byte, which is good enough for naming the case in a failure message.
std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

class KeyBindings : public ::testing::Test {
  protected:
    // Each call writes the same file name again. The table holds its entries by value, so one
    // built earlier is unaffected.
    AcceleratorTable Build(const std::string& keySection)
    {
        return BuildAccelerators(folder_.Write("Lumo64.ini", "[KeySetting]\n" + keySection));
    }
    ScratchFolder folder_;
};

constexpr bool kNo = false;
constexpr bool kYes = true;

} // namespace

TEST(KeyNames, TableOfNames)
{
    // Several codes follow from arithmetic: F keys are 111 plus their number (F10 is 121), keypad
    // digits 96 plus the digit, and letters and main digits their ASCII codes. The rejected names
    // fix the limits: no F13, no leading zero as in "F01", no blanks, no full-width letters or
    // digits.
    const struct {
        std::u16string_view name;
        int code;
    } cases[] = {
        {u"BS", 8},
        {u"backspace", 8},
        {u"BACK", 8},
        {u"Tab", 9},
        {u"ENTER", 13},
        {u"return", 13},
        {u"ESC", 27},
        {u"Escape", 27},
        {u"SPACE", 32},
        {u"sp", 32},
        {u"PageDown", 34},
        {u"PGDOWN", 34},
        {u"next", 34},
        {u"pgup", 33},
        {u"PgUp", 33},
        {u"PGUP", 33},
        {u"PRIOR", 33},
        {u"HOME", 36},
        {u"END", 35},
        {u"ins", 45},
        {u"INSERT", 45},
        {u"Del", 46},
        {u"DELETE", 46},
        {u"LEFT", 37},
        {u"up", 38},
        {u"RIGHT", 39},
        {u"DOWN", 40},
        {u"NUMPAD0", 96},
        {u"numpad9", 105},
        {u"NUM0", 96},
        {u"Num7", 103},
        {u"ADD", 107},
        {u"PLUS", 107},
        {u"SUBTRACT", 109},
        {u"MINUS", 109},
        {u"MULTIPLY", 106},
        {u"ASTER", 106},
        {u"asterisk", 106},
        {u"DIVIDE", 111},
        {u"SLASH", 111},
        {u"PERIOD", 110},
        {u"DECIMAL", 110},
        {u"COMMA", 108},
        {u"CAMMA", 108},
        {u"SEPARATOR", 108},
        {u"F1", 112},
        {u"f10", 121},
        {u"F12", 123},
        {u"0", 48},
        {u"9", 57},
        {u"A", 65},
        {u"z", 90},
        {u"SHIFT", 16},
        {u"CTRL", 17},
        {u"Control", 17},
        {u"ALT", 18},
        // Not names: each gives 0.
        {u"", 0},
        {u"F0", 0},
        {u"F13", 0},
        {u"F01", 0},
        {u"F1a", 0},
        {u"NUMPAD10", 0},
        {u"NUM", 0},
        {u"AA", 0},
        {u" A", 0},
        {u"SPACE ", 0},
        {u"+", 0},
        {u"/", 0},
        {u"\u00C4", 0},
        {u"\uFF21", 0},
        {u"NUMPAD\uFF10", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseKeyName(c.name), c.code) << Narrow(c.name);
}

TEST(KeyNames, BindingTexts)
{
    // The flags are 1 for a virtual key plus the modifier's bit: SHIFT 1 + 4 = 5, CTRL 1 + 8 = 9,
    // ALT 1 + 16 = 17. An unknown or absent key name still yields an entry, with key 0. Unlike
    // ParseKeyPair, a trailing modifier is not swapped to the front.
    const struct {
        std::u16string_view text;
        AcceleratorEntry entry;
    } cases[] = {
        {u"O", {1, 79, 100}},
        {u"CTRL+O", {9, 79, 100}},
        {u"control+o", {9, 79, 100}},
        {u"O+CTRL", {1, 79, 100}}, // only a leading modifier counts
        {u"SHIFT+SPACE", {5, 32, 100}},
        {u"ALT+F4", {17, 115, 100}},
        {u"SHIFT+CTRL+A", {5, 17, 100}}, // one modifier per binding: the second name is the key
        {u"X+Y+Z", {1, 88, 100}},
        {u"CTRL+", {9, 0, 100}},
        {u"+A", {1, 65, 100}},
        {u"+", {1, 0, 100}},
        {u"bogus", {1, 0, 100}},
        {u"CTRL+bogus", {9, 0, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBinding(c.text, 100), c.entry) << Narrow(c.text);
}

TEST_F(KeyBindings, TableFollowsKeyOrderAndBindingOrder)
{
    // Written out of table order on purpose: the table order comes from the key list, not the file.
    const AcceleratorTable table = Build("Prev=SHIFT+SPACE\nNext=SPACE,RIGHT\nOpen=CTRL+O\nMaxTimes=M\n"
                                         "Exit=,,ESC,\nUnknownKey=Q\n");
    // Read by command: Open 100, Next 110 twice, Prev 120, Exit 160, then 340, which the section
    // does not mention and which comes from the default SLASH of SwitchFitWidth, and MaxTimes
    // 40004. The empty pieces around ESC add nothing, and neither does UnknownKey.
    const std::vector<AcceleratorEntry> expected = {
        {9, 79, 100}, {1, 32, 110}, {1, 39, 110}, {5, 32, 120}, {1, 27, 160}, {1, 111, 340}, {1, 77, 40004},
    };
    EXPECT_EQ(std::vector<AcceleratorEntry>(table.Entries().begin(), table.Entries().end()), expected);
}

TEST_F(KeyBindings, TranslationNeedsExactlyTheEntrysModifiers)
{
    // Next and Prev share the space bar and differ in SHIFT alone, so a loose modifier match would
    // give the wrong command. Bogus puts an entry with key 0 into the table.
    const AcceleratorTable table = Build("Open=CTRL+O\nNext=SPACE,RIGHT\nPrev=SHIFT+SPACE\nExit=ALT+X\n"
                                         "ZoomIn=ADD\nZoomOut=Bogus\n");
    // 65536 + 32 equals 32 once cut to the 16 bits of an entry's key, so this case fails if the
    // key is narrowed before the comparison.
    const struct {
        int key;
        bool shift, control, alt;
        std::optional<int> command;
    } cases[] = {
        {32, kNo, kNo, kNo, 110},
        {32, kYes, kNo, kNo, 120},
        {32, kNo, kYes, kNo, std::nullopt},
        {32, kYes, kYes, kNo, std::nullopt},
        {39, kNo, kNo, kNo, 110},
        {39, kYes, kNo, kNo, std::nullopt},
        {79, kNo, kYes, kNo, 100},
        {79, kNo, kNo, kNo, std::nullopt},
        {79, kYes, kYes, kNo, std::nullopt},
        {88, kNo, kNo, kYes, 160},
        {88, kNo, kNo, kNo, std::nullopt},
        {107, kNo, kNo, kNo, 240},
        {187, kNo, kNo, kNo, std::nullopt}, // the main keyboard's "=+" key is not the keypad's plus
        {111, kNo, kNo, kNo, 340},
        {111, kNo, kNo, kYes, std::nullopt},
        {0, kNo, kNo, kNo, std::nullopt}, // the unknown name's entry never fires
        {-1, kNo, kNo, kNo, std::nullopt},
        {65536 + 32, kNo, kNo, kNo, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.Translate(c.key, c.shift, c.control, c.alt), c.command)
            << c.key << " shift " << c.shift << " ctrl " << c.control << " alt " << c.alt;
}

TEST_F(KeyBindings, EarlierKeyWinsTheSameKey)
{
    // Open precedes Next in the table, and the default SLASH of SwitchFitWidth comes after Exit.
    const AcceleratorTable table = Build("Next=A\nOpen=A\nExit=SLASH\n");
    // Both keys bind A, and Next stands first in the file; Open's 100 still wins. In the same way
    // Exit's 160 comes before the default 340 for code 111.
    EXPECT_EQ(table.Translate(65, false, false, false), 100);
    EXPECT_EQ(table.Translate(111, false, false, false), 160);
}

TEST_F(KeyBindings, EmptySectionLeavesOnlyTheKeypadDivide)
{
    // The second section spells out the default and leaves Next empty, which must build the same
    // table as no keys at all.
    for (const std::string& section : {std::string(), std::string("Next=\nSwitchFitWidth=SLASH\n")}) {
        const AcceleratorTable table = Build(section);
        // Stops the test on a wrong size, since the next line reads entry 0.
        ASSERT_EQ(table.Size(), 1u);
        EXPECT_EQ(table.Entries()[0], (AcceleratorEntry{1, 111, 340}));
    }
    // An empty value removes even that binding.
    EXPECT_EQ(Build("SwitchFitWidth=\n").Size(), 0u);
}

TEST_F(KeyBindings, BindingsBeyondTheCapacityAreDropped)
{
    // A value holds at most 259 characters: 129 bindings of "A," each for three keys = 387.
    auto many = [](char key) {
        // 129 times "A," is 258 characters, just inside the room for a value, so nothing is lost
        // before the table fills.
        std::string value;
        for (int i = 0; i < 129; ++i)
            value += std::string(1, key) + ",";
        return value + "\n";
    };
    const AcceleratorTable table = Build("Open=" + many('A') + "Next=" + many('B') + "Prev=" + many('C'));
    ASSERT_EQ(table.Size(), AcceleratorTable::kCapacity);
    // Open fills entries 0 to 128 and Next starts at 129. Next gets 256 - 129 = 127 of its 129
    // bindings, so the last entry is still a B.
    EXPECT_EQ(table.Entries()[128], (AcceleratorEntry{1, 65, 100}));
    EXPECT_EQ(table.Entries()[129], (AcceleratorEntry{1, 66, 110}));
    EXPECT_EQ(table.Entries()[255], (AcceleratorEntry{1, 66, 110}));
    // Prev found no room, and neither did the default keypad divide, which comes later in the
    // order. 'C' can serve as the key code because letter codes equal their ASCII values.
    EXPECT_FALSE(table.Translate('C', false, false, false).has_value());
    EXPECT_FALSE(table.Translate(111, false, false, false).has_value());

    // Append itself is tested here: it accepts identical entries up to the capacity, then refuses
    // without changing the size.
    AcceleratorTable full;
    for (size_t i = 0; i < AcceleratorTable::kCapacity; ++i)
        EXPECT_TRUE(full.Append({1, 65, 100}));
    EXPECT_FALSE(full.Append({1, 66, 110}));
    EXPECT_EQ(full.Size(), AcceleratorTable::kCapacity);
}

TEST_F(KeyBindings, HintIsTheFirstBindingAsWritten)
{
    // The values cover the edge cases of "first": leading commas before PgUp, outer blanks around
    // Esc that are dropped, and a lone comma that holds no binding. Case is kept as typed.
    const std::string ini = folder_.Write("Lumo64.ini", "[KeySetting]\nNext=SPACE,RIGHT\nOpen=ctrl+o\n"
                                                        "Prev=,,PgUp,Up\nExit=  Esc  \nZoomIn=,\n");
    EXPECT_EQ(KeyHint(ini, 110), u"SPACE");
    EXPECT_EQ(KeyHint(ini, 100), u"ctrl+o");
    EXPECT_EQ(KeyHint(ini, 120), u"PgUp");
    EXPECT_EQ(KeyHint(ini, 160), u"Esc");
    EXPECT_EQ(KeyHint(ini, 240), u"");
    // A command whose key is missing from the section and has no default gives an empty hint, like
    // one whose value is a lone comma.
    EXPECT_EQ(KeyHint(ini, 230), u"");
    EXPECT_EQ(KeyHint(ini, 340), u"SLASH"); // the one default
    EXPECT_EQ(KeyHint(ini, 40006), u"");    // CGONLY has no key
}
