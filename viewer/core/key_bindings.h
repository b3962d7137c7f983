// Keyboard bindings from the "KeySetting" section: key names, the accelerator table, and the
// translation of a key press into a command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Virtual-key codes of the three modifiers, as key names and `FilerNext`/`FilerPrev` use them.
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkAlt = 18;
inline bool IsModifierKey(int code)
{
    return code == kVkShift || code == kVkControl || code == kVkAlt;
}

// The pieces of `text` between `separator`s; empty pieces are skipped ("a,,b" gives a and b).
std::vector<std::u16string_view> SplitPieces(std::u16string_view text, char16_t separator);

// Virtual-key code of a key name (A to Z folded), 0 for a name not known.
int ParseKeyName(std::u16string_view name);

// Accelerator flags: the code is a virtual-key code, plus one modifier bit.
inline constexpr uint8_t kAccelVirtKey = 1;
inline constexpr uint8_t kAccelShift = 4;
inline constexpr uint8_t kAccelControl = 8;
inline constexpr uint8_t kAccelAlt = 16;

struct AcceleratorEntry {
    uint8_t flags = kAccelVirtKey;
    uint16_t key = 0;
    uint16_t command = 0;
    bool operator==(const AcceleratorEntry&) const = default;
};

// A "KeySetting" key and the command its bindings invoke.
struct KeySettingKey {
    std::u16string_view name;
    int command;
    std::u16string_view fallback; // value when the key is missing
};
// In the order their bindings enter the accelerator table.
std::span<const KeySettingKey> KeySettingKeys();
// The key that binds `command`, or null.
const KeySettingKey* KeySettingFor(int command);

// The accelerator table: at most kCapacity entries, in binding order. Bindings beyond the capacity
// are dropped, so the table a user's long list builds is still the first 256 of it.
class AcceleratorTable {
  public:
    static constexpr size_t kCapacity = 256;

    // False (and nothing stored) when the table is full.
    bool Append(const AcceleratorEntry& entry);
    std::span<const AcceleratorEntry> Entries() const { return {entries_.data(), size_}; }
    size_t Size() const { return size_; }

    // The command of the first entry whose key is `key` and whose modifiers are exactly the ones
    // held; nothing when no entry matches.
    std::optional<int> Translate(int key, bool shift, bool control, bool alt) const;

  private:
    std::array<AcceleratorEntry, kCapacity> entries_{};
    size_t size_ = 0;
};

// One binding text ("O", "CTRL+O", "O+CTRL") as an entry for `command`.
AcceleratorEntry ParseBinding(std::u16string_view binding, int command);

AcceleratorTable BuildAccelerators(const std::string& iniPath);

// The first binding text of `command`'s "KeySetting" value, exactly as written; empty when the
// command has no key or the key has no value.
std::u16string KeyHint(const std::string& iniPath, int command);

} // namespace lumo
