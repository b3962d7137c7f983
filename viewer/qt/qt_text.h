// Our UTF-16 text and Qt's: both are UTF-16, so each way is a copy of the code units.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace lumo {

inline QString ToQt(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQt(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace lumo
