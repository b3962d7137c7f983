#include "viewer/core/key_bindings.h"

#include "platform/platform.h"
#include "viewer/core/command_ids.h"
#include "viewer/core/settings.h"

namespace lumo {

namespace {

struct KeyName {
    std::u16string_view name;
    int code;
};

// Names of the table; a name's first row wins. PLUS, MINUS, SLASH, PERIOD and COMMA are the
// keypad's keys: the main keyboard's punctuation has no name.
constexpr KeyName kKeyNames[] = {
    {u"BS", 8},         {u"BackSpace", 8}, {u"BACK", 8},       {u"TAB", 9},        {u"ENTER", 13},
    {u"RETURN", 13},    {u"ESC", 27},      {u"ESCAPE", 27},    {u"SPACE", 32},     {u"SP", 32},
    {u"PageDown", 34},  {u"PgDown", 34},   {u"NEXT", 34},      {u"PageUp", 33},    {u"PgUp", 33},
    {u"PRIOR", 33},     {u"HOME", 36},     {u"END", 35},       {u"INSERT", 45},    {u"INS", 45},
    {u"DELETE", 46},    {u"DEL", 46},      {u"LEFT", 37},      {u"UP", 38},        {u"RIGHT", 39},
    {u"DOWN", 40},      {u"ADD", 107},     {u"PLUS", 107},     {u"SUBTRACT", 109}, {u"MINUS", 109},
    {u"MULTIPLY", 106}, {u"ASTER", 106},   {u"ASTERISK", 106}, {u"DIVIDE", 111},   {u"SLASH", 111},
    {u"PERIOD", 110},   {u"DECIMAL", 110}, {u"COMMA", 108},    {u"CAMMA", 108},    {u"SEPARATOR", 108},
    {u"SHIFT", 16},     {u"CTRL", 17},     {u"CONTROL", 17},   {u"ALT", 18},
};

constexpr KeySettingKey kKeySettingKeys[] = {
    {u"Open", cmd::Open, u""},
    {u"Next", cmd::Next, u""},
    {u"Prev", cmd::Prev, u""},
    {u"NextInArchive", cmd::ArcNext, u""},
    {u"PrevInArchive", cmd::ArcPrev, u""},
    {u"SwitchAnime", cmd::GifAnime, u""},
    {u"Reload", cmd::Reload, u""},
    {u"SlideShow", cmd::SlideShow, u""},
    {u"Exit", cmd::Exit, u""},
    {u"DeleteFile", cmd::Delete, u""},
    {u"CopyFile", cmd::Copy, u""},
    {u"MoveFile", cmd::Move, u""},
    {u"SwitchWindowMode", cmd::Window, u""},
    {u"SwitchOnTop", cmd::TopMost, u""},
    {u"ScrollUp", cmd::ScrollUp, u""},
    {u"ScrollDown", cmd::ScrollDown, u""},
    {u"PageUp", cmd::PageUp, u""},
    {u"PageDown", cmd::PageDown, u""},
    {u"ScrollTop", cmd::ScrollTop, u""},
    {u"ScrollBottom", cmd::ScrollBottom, u""},
    {u"ScrollLeft", cmd::ScrollLeft, u""},
    {u"ScrollRight", cmd::ScrollRight, u""},
    {u"PageLeft", cmd::PageLeft, u""},
    {u"PageRight", cmd::PageRight, u""},
    {u"ScrollLeftmost", cmd::ScrollLeftmost, u""},
    {u"ScrollRightmost", cmd::ScrollRightmost, u""},
    {u"SwitchFitOut", cmd::FitOut, u""},
    {u"SwitchFitIn", cmd::FitIn, u""},
    {u"SwitchFitWidth", cmd::FitWidth, u"SLASH"},
    {u"ZoomIn", cmd::ZoomUp, u""},
    {u"ZoomOut", cmd::ZoomDown, u""},
    {u"ZoomReset", cmd::ZoomReset, u""},
    {u"RotateRight", cmd::RotateR, u""},
    {u"RotateLeft", cmd::RotateL, u""},
    {u"CopyImage", cmd::CopyImage, u""},
    {u"Print", cmd::Print, u""},
    {u"SaveImage", cmd::SaveImage, u""},
    {u"Linear", cmd::Linear, u""},
    {u"Exif", cmd::Exif, u""},
    {u"MaxTimes", cmd::MaxZoom, u""},
};

std::u16string ReadKeyValue(const KeySettingKey& key, const std::string& iniPath)
{
    return GetProfileString(kKeySection, key.name, key.fallback, iniPath, kValueCapacity);
}

} // namespace

// Empty pieces are dropped, so "A,,B" gives A and B, but blanks are not trimmed. The pieces are
// views into the text, which must outlive them.
std::vector<std::u16string_view> SplitPieces(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Tries the named keys first, then single characters, function keys and keypad digits, and returns
// 0 when nothing fits.
int ParseKeyName(std::u16string_view name)
{
    for (const KeyName& entry : kKeyNames)
        if (EqualsFoldAZ(name, entry.name))
            return entry.code;
    // Digits and capital letters are their own key codes; small letters are folded to capitals, so
    // "q" gives 81.
    if (name.size() == 1) {
        const char16_t c = name[0];
        if (c >= u'0' && c <= u'9')
            return c;
        if (c >= u'A' && c <= u'Z')
            return c;
        if (c >= u'a' && c <= u'z')
            return c - u'a' + u'A';
    }
    if (name.size() >= 2 && (name[0] == u'F' || name[0] == u'f')) {
        // F1 to F12, written without leading zeros.
        const std::u16string_view digits = name.substr(1);
        // A lone "F" was already taken as a letter above, so there is at least one digit position
        // to look at here.
        if (digits[0] != u'0' && digits.size() <= 2) {
            int n = 0;
            for (char16_t c : digits) {
                if (c < u'0' || c > u'9')
                    return 0;
                n = n * 10 + (c - u'0');
            }
            // F1 is 112, hence F5 gives 116 and F12 gives 123. F13 and above fall through to 0.
            if (n >= 1 && n <= 12)
                return 111 + n;
        }
    }
    for (std::u16string_view prefix : {std::u16string_view(u"NUMPAD"), std::u16string_view(u"NUM")}) {
        // The exact length lets just one digit follow the prefix: "NUM5" and "NUMPAD5" both give
        // 101, while "NUM12" gives 0.
        if (name.size() == prefix.size() + 1 && EqualsFoldAZ(name.substr(0, prefix.size()), prefix)) {
            const char16_t c = name.back();
            if (c >= u'0' && c <= u'9')
                return 96 + (c - u'0');
        }
    }
    return 0;
}

// The span refers to a constant table, so it stays valid for the whole run.
std::span<const KeySettingKey> KeySettingKeys()
{
    return kKeySettingKeys;
}

const KeySettingKey* KeySettingFor(int command)
{
    for (const KeySettingKey& key : kKeySettingKeys)
        if (key.command == command)
            return &key;
    return nullptr;
}

bool AcceleratorTable::Append(const AcceleratorEntry& entry)
{
    if (size_ == kCapacity)
        return false;
    entries_[size_++] = entry;
    return true;
}

std::optional<int> AcceleratorTable::Translate(int key, bool shift, bool control, bool alt) const
{
    // Code 0 stands for names that were not understood; no key press produces it.
    if (key <= 0)
        return std::nullopt;
    const uint8_t held = static_cast<uint8_t>((shift ? kAccelShift : 0) | (control ? kAccelControl : 0) |
                                              (alt ? kAccelAlt : 0));
    for (size_t i = 0; i < size_; ++i) {
        const AcceleratorEntry& entry = entries_[i];
        // The modifiers must match exactly: a binding for CTRL+A does not answer to CTRL+SHIFT+A.
        // The virtual-key flag is masked out because it says nothing about what is held.
        if (entry.key == key && (entry.flags & ~kAccelVirtKey) == held)
            return entry.command;
    }
    return std::nullopt;
}

// "CTRL+O" becomes key 79 with the control flag. Without a plus sign the whole text is one key
// name, so "CTRL" alone binds the Ctrl key itself.
AcceleratorEntry ParseBinding(std::u16string_view binding, int command)
{
    AcceleratorEntry entry;
    entry.command = static_cast<uint16_t>(command);
    if (binding.find(u'+') == std::u16string_view::npos) {
        entry.key = static_cast<uint16_t>(ParseKeyName(binding));
        return entry;
    }
    const std::vector<std::u16string_view> pieces = SplitPieces(binding, u'+');
    if (pieces.empty())
        return entry; // "+" alone: a key nothing produces
    const int first = ParseKeyName(pieces[0]);
    if (IsModifierKey(first)) {
        entry.flags = static_cast<uint8_t>(kAccelVirtKey | (first == kVkShift     ? kAccelShift
                                                            : first == kVkControl ? kAccelControl
                                                                                  : kAccelAlt));
        // "CTRL+" names no key; it binds code 0 like any name not understood.
        entry.key = pieces.size() > 1 ? static_cast<uint16_t>(ParseKeyName(pieces[1])) : 0;
    } else {
        // Only a leading modifier counts: "O+CTRL" is plain O.
        entry.key = static_cast<uint16_t>(first);
    }
    return entry;
}

// Commands may have several bindings, each taking an entry of its own. When the table is full, the
// bindings gathered so far are returned and later ones have no effect.
AcceleratorTable BuildAccelerators(const std::string& iniPath)
{
    AcceleratorTable table;
    for (const KeySettingKey& key : kKeySettingKeys) {
        const std::u16string value = ReadKeyValue(key, iniPath);
        for (std::u16string_view binding : SplitPieces(value, u','))
            if (!table.Append(ParseBinding(binding, key.command)))
                return table;
    }
    return table;
}

std::u16string KeyHint(const std::string& iniPath, int command)
{
    const KeySettingKey* key = KeySettingFor(command);
    if (!key)
        return {};
    const std::u16string value = ReadKeyValue(*key, iniPath);
    const std::vector<std::u16string_view> pieces = SplitPieces(value, u',');
    // The first binding is shown as it was written, without checking that it names a real key. It
    // is copied because the pieces point into a local string.
    return pieces.empty() ? std::u16string() : std::u16string(pieces[0]);
}

} // namespace lumo
