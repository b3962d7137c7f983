// The font file as fontsheet sees it: the probe that decides whether a file is a font it handles,
// and the reader of the naming table (with the family-name alteration that lets a private copy of
// the font be told apart from an installed one).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lumo::fontsheet {

inline constexpr uint16_t kNameCopyright = 0;
inline constexpr uint16_t kNameFamily = 1;
inline constexpr uint16_t kNameFullName = 4;
inline constexpr uint16_t kNameVersion = 5;

// Longest text kept from one name record, in UTF-16 units.
inline constexpr size_t kMaxNameUnits = 259;

// Whether the first bytes of a file are a font this plug-in draws: an sfnt with TrueType or CFF
// outlines, or (with collection processing) a collection whose first face has TrueType outlines.
// Reads only inside `head`.
bool Probe(std::span<const uint8_t> head, bool procTtc);

// A name read from the font: `code` is ResultOk, or ResultUnsupported when the data is a
// collection while collection processing is off or the face is not TrueType or CFF. Missing
// tables and records give an empty text.
struct NameResult {
    int code;
    std::u16string text;
};

NameResult ReadName(std::span<const uint8_t> font, uint16_t nameId, bool procTtc);
// Reads the family name and changes the first character of each family record that it considers
// (V becomes W, anything else V) and then the naming table's checksum, in `font` itself. The text
// returned is the name as it was before.
NameResult ReadAndAlterFamily(std::span<uint8_t> font, bool procTtc);

// The family name under which the altered font is registered.
std::u16string AlteredFamily(std::u16string_view family);

// A code unit 1 to 31 among the first 260 (line breaks kept by the name reader included).
bool HasControlCharacter(std::u16string_view text);

} // namespace lumo::fontsheet
