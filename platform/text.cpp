// Text conversions and name compares.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"

namespace lumo {
namespace {

// Converts names between UTF-8, UTF-16 and the locale's 8-bit character set, and compares UTF-16
// names in several orders. The Ansi functions ask AnsiIsUtf8 on each call and take either the
// built-in UTF-8 path or iconv. A byte that is not valid UTF-8 becomes a lone low surrogate and
// turns back into the same byte on the return trip, so odd file names survive. The buffer forms
// cut to capacity and always terminate unless capacity is 0. The compares share FoldCase and two
// locale objects made on first use, except CompareFoldAZ, which needs no locale.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one UTF-8 character at `in[i]`; returns its code point and length, or length 0 when
// the bytes there do not form a valid, shortest-form character.
struct Decoded {
    char32_t code;
    size_t length;
};

// Needs i < in.size(), because the lead byte is read before any length check.
Decoded DecodeUtf8(std::string_view in, size_t i)
{
    // Plain char is signed on x86-64, so without the cast bytes from 0x80 up would be negative and
    // miss the range tests below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return {b0, 1};
    size_t length;
    char32_t code, minimum;
    // C0 and C1 are left out because they could only start overlong forms of codes below 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    // Written as a subtraction from the size so that nothing is read past the end; a truncated
    // character counts as invalid.
    if (length > in.size() - i)
        return {0, 0};
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), codes past the Unicode range (F4 90
    // 80 80 gives 0x110000) and encoded surrogates. The last matters because lone surrogates in
    // the output are reserved for escaped bytes.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

// Appends the UTF-16 form of one code point.
void AppendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
    } else {
        // For example, U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten bits
        // DE00.
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

// Number of UTF-16 units of the character starting at in[i] (1, or 2 for a valid pair).
size_t Utf16CharLength(std::u16string_view in, size_t i)
{
    return IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1]) ? 2 : 1;
}

// Appends the UTF-8 form of the character of `length` units at in[i].
void AppendUtf8(std::string& out, std::u16string_view in, size_t i, size_t length)
{
    char32_t code = in[i];
    if (length == 2) {
        // Reverses AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (in[i + 1] - 0xDC00);
    } else if (code >= 0xDC80 && code <= 0xDCFF) {
        out.push_back(static_cast<char>(code - 0xDC00));  // a byte kept from undecodable input
        return;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
        // Any other lone surrogate has no UTF-8 form and stands for no kept byte.
        out.push_back('?');
        return;
    }
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Converts through iconv for locales whose character set is not UTF-8. `unitSize` is the size
// of one input unit (1 or 2), so an unconvertible unit can be skipped and replaced.
std::string IconvConvert(const char* to, const char* from, const char* input, size_t bytes,
                         size_t unitSize, std::string_view replacement)
{
    // An unknown character set name yields an empty string. The replacement is appended as raw
    // bytes, so callers must pass it already encoded in the target set.
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    char buffer[1024];
    char* in = const_cast<char*>(input);
    size_t left = bytes;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = iconv(cd, &in, &left, &dst, &room);
        // Output is collected before the error check, since iconv may have converted part of the
        // input before it stopped. On E2BIG the buffer was merely full, and the loop resumes from
        // the advanced in and left.
        out.append(buffer, dst - buffer);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or incomplete input: drop one unit and mark the spot.
            const size_t skip = std::min(unitSize, left);
            in += skip;
            left -= skip;
            out.append(replacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    // A call without input writes the closing shift sequence that stateful character sets need.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, dst - buffer);
    iconv_close(cd);
    return out;
}

// Follows the current LC_CTYPE locale and is not cached, so a later setlocale changes the
// conversions.
const char* LocaleCodeset() { return nl_langinfo(CODESET); }

}  // namespace

bool AnsiIsUtf8()
{
    const char* set = LocaleCodeset();
    // A missing name and plain ASCII also count as UTF-8. A program still in the default C locale
    // thus keeps non-ASCII names instead of replacing them.
    return !set || !*set || strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0 ||
           strcmp(set, "ANSI_X3.4-1968") == 0 || strcasecmp(set, "ASCII") == 0;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: an invalid byte gives one unit, and a four-byte character gives two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Decoded d = DecodeUtf8(text, i);
        if (d.length == 0) {
            // Only bytes from 0x80 up can fail to decode, so the result lies in DC80 to DCFF, the
            // range AppendUtf8 turns back into bytes. Moving on by one byte lets decoding pick up
            // again at the next valid character.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i])));
            ++i;
        } else {
            AppendUtf16(out, d.code);
            i += d.length;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf16CharLength(text, i);
        AppendUtf8(out, text, i, length);
        i += length;
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text)
{
    if (AnsiIsUtf8())
        return Utf8ToUtf16(text);
    // The replacement is U+FFFD in little-endian order. Naming UTF-16LE explicitly keeps iconv
    // from writing a byte order mark and matches the memory layout copied below.
    const std::string bytes = IconvConvert("UTF-16LE", LocaleCodeset(), text.data(), text.size(), 1,
                                           std::string_view("\xFD\xFF", 2));
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string WideToAnsi(std::u16string_view text)
{
    if (AnsiIsUtf8())
        return Utf16ToUtf8(text);
    return IconvConvert(LocaleCodeset(), "UTF-16LE", reinterpret_cast<const char*>(text.data()),
                        text.size() * 2, 2, "?");
}

// Capacity counts units including the terminator; the result leaves the terminator out.
size_t AnsiToWide(std::string_view text, char16_t* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    const std::u16string wide = AnsiToWide(text);
    // Cut before a surrogate pair that would be split.
    size_t n = std::min(wide.size(), capacity - 1);
    // With capacity 2 and the pair D83D DE00, n starts at 1 and drops to 0, leaving an empty
    // string rather than half a character.
    if (n > 0 && n < wide.size() && IsHighSurrogate(wide[n - 1]) && IsLowSurrogate(wide[n]))
        --n;
    std::copy_n(wide.data(), n, out);
    out[n] = u'\0';
    return n;
}

size_t WideToAnsi(std::u16string_view text, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    // Convert character by character so the cut falls between whole characters.
    std::string bytes;
    size_t written = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf16CharLength(text, i);
        bytes = WideToAnsi(text.substr(i, length));
        // written never exceeds capacity - 1, so the subtraction cannot wrap. With capacity 3 in
        // UTF-8, "aé" stops after "a", as é needs two bytes and one is left. The first character
        // that does not fit ends the text, even if a shorter one follows.
        if (bytes.size() > capacity - 1 - written)
            break;
        std::memcpy(out + written, bytes.data(), bytes.size());
        written += bytes.size();
        i += length;
    }
    out[written] = '\0';
    return written;
}

size_t CopyToBuffer(std::u16string_view text, char16_t* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
    return n;
}

size_t CopyToBuffer(std::string_view text, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, out);
    out[n] = '\0';
    return n;
}

// Null counts as empty text.
size_t WideLength(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

// ---- compares ----

namespace {

// Built once, on the first call, and kept for the life of the process. It can be null if both
// attempts fail, which FoldCase handles by leaving the character alone.
locale_t CaseLocale()
{
    // Case mapping must not depend on the user's locale (a plain C locale folds only A to Z).
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

locale_t CollateLocale()
{
    // The empty name takes the collation order from the user's environment, read once at first
    // use.
    static locale_t locale = [] {
        locale_t l = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_COLLATE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    }();
    return locale;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The values are the sort order used by CompareLogical: punctuation, then digits, then letters.
// Every non-ASCII unit counts as a letter.
int CharClass(char16_t c)
{
    if (IsDigit(c))
        return 1;
    if (c < 0x80 && !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
        return 0;  // blanks, punctuation, controls
    return 2;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// Works on one unit at a time, so characters stored as surrogate pairs keep their case.
char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    const locale_t locale = CaseLocale();
    if (!locale)
        return c;
    const wint_t lower = towlower_l(static_cast<wint_t>(c), locale);
    // A lower-case form that does not fit one unit is dropped in favour of the original.
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

// Treats digit runs as numbers, so "file9" sorts before "file10". A result of 0 does not mean
// identical text: "a01" and "A1" compare equal.
int CompareLogical(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Compare values of any length: skip leading zeros, then the longer run is larger.
            size_t si = i, sj = j;
            // Stops at the last digit, so "000" is compared as "0" and not as an empty run.
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // Both runs now have the same length, so text order is also numeric order, with no
            // overflow however long the number.
            const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (c != 0)
                return Sign(c);
            i = ei, j = ej;
            continue;
        }
        const int ka = CharClass(a[i]), kb = CharClass(b[j]);
        if (ka != kb)
            return ka < kb ? -1 : 1;
        const char16_t fa = FoldCase(a[i]), fb = FoldCase(b[j]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i, ++j;
    }
    // All compared parts matched, so the text with something left over sorts last.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

int CompareLocaleNoCase(std::u16string_view a, std::u16string_view b)
{
    // Pairs are joined because wchar_t holds a whole code point here and collation works on
    // characters; only single units are folded.
    const auto widen = [](std::u16string_view s) {
        std::wstring out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size();) {
            const size_t length = Utf16CharLength(s, i);
            if (length == 2)
                out.push_back(static_cast<wchar_t>(0x10000 + ((s[i] - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
            else
                out.push_back(static_cast<wchar_t>(FoldCase(s[i])));
            i += length;
        }
        return out;
    };
    const std::wstring wa = widen(a), wb = widen(b);
    const locale_t locale = CollateLocale();
    if (!locale)
        return Sign(wa.compare(wb));
    return Sign(wcscoll_l(wa.c_str(), wb.c_str(), locale));
}

// Folds to lower case, which decides where the characters between Z and a fall: "_" (0x5F) sorts
// before "A", compared as 0x61. The order is the same under every locale.
int CompareFoldAZ(std::u16string_view a, std::u16string_view b)
{
    const auto fold = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t fa = fold(a[i]), fb = fold(b[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so texts of different length can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

}  // namespace lumo
