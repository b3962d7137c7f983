// What the sheet shows of a variable font: the axes in its header, and one sample line for each
// named instance (the default first), or, for a font without named instances, for its default
// and the two ends of each axis.
#include <cmath>
#include <cstdio>

#include "platform/platform.h"
#include "plugins/fontsheet/sheet.h"

namespace lumo::fontsheet {

namespace {

// The size a variable font's sample lines take from the size list: one size for all, so that
// the lines differ only by their instance; 24 points shows weights and widths clearly.
constexpr int kInstancePoints = 24;

std::u16string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return lumo::AnsiToWide(text);
}

std::u16string Tag(uint32_t tag)
{
    std::u16string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char16_t c = static_cast<char16_t>((tag >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : u'?';
    }
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    return text;
}

bool IsDefault(const NamedInstance& instance, const std::vector<VariationAxis>& axes)
{
    for (const auto& [tag, value] : instance.coordinates)
        for (const VariationAxis& axis : axes)
            if (axis.tag == tag && std::fabs(axis.defaultValue - value) > 1e-3f)
                return false;
    return true;
}

} // namespace

std::u16string AxesText(const std::vector<VariationAxis>& axes)
{
    std::u16string text;
    for (const VariationAxis& axis : axes) {
        if (!text.empty())
            text += u"   ";
        text += Tag(axis.tag) + u' ' + Number(axis.minimum) + u' ' + Number(axis.defaultValue) + u' ' +
                Number(axis.maximum);
    }
    return text;
}

std::vector<SampleStyle> InstanceLines(const Font& font)
{
    std::vector<SampleStyle> lines;
    const std::vector<VariationAxis> axes = font.Axes();
    if (axes.empty())
        return lines;
    const std::vector<NamedInstance> named = font.NamedInstances();
    std::u16string defaultName = u"Default";
    for (const NamedInstance& instance : named)
        if (IsDefault(instance, axes) && !instance.name.empty()) {
            defaultName = instance.name;
            break;
        }
    lines.push_back({defaultName, {}});
    bool defaultSeen = false;
    for (const NamedInstance& instance : named) {
        if (!defaultSeen && IsDefault(instance, axes)) {
            defaultSeen = true;
            continue;
        }
        lines.push_back({instance.name, instance.coordinates});
    }
    if (!named.empty())
        return lines;
    for (const VariationAxis& axis : axes)
        for (float end : {axis.minimum, axis.maximum})
            if (end != axis.defaultValue)
                lines.push_back({Tag(axis.tag) + u' ' + Number(end), {{axis.tag, end}}});
    return lines;
}

int InstancePoints(const std::array<int, kMaxSampleSizes>& sizes)
{
    int largest = 0;
    for (int points : sizes) {
        if (points == 0)
            break;
        if (points >= kInstancePoints)
            return points;
        largest = std::max(largest, points);
    }
    return largest;
}

} // namespace lumo::fontsheet
