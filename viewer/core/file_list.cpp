#include "viewer/core/file_list.h"

#include <algorithm>

namespace lumo {

std::u16string FileList::Current() const
{
    if (lastIndex < 0 || index < 0 || static_cast<size_t>(index) >= paths.size()) {
        return {};
    }
    return paths[static_cast<size_t>(index)];
}

void FileList::Assign(PathList newPaths, int current)
{
    paths = std::move(newPaths);
    lastIndex = static_cast<int>(paths.size()) - 1;
    index = lastIndex < 0 ? 0 : std::clamp(current, 0, lastIndex);
}

bool FileList::RemoveCurrent()
{
    const bool several = lastIndex >= 1;
    lastIndex -= 1;
    if (!several) {
        return false;
    }
    if (index >= 0 && static_cast<size_t>(index) < paths.size()) {
        paths.erase(paths.begin() + index);
    }
    index = std::min(index, lastIndex);
    return true;
}

void FileList::Insert(const std::u16string& path)
{
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
        ++lastIndex;
    }
}

PathList FileList::Neighbours(int direction) const
{
    PathList around;
    if (lastIndex < 0) {
        return around;
    }
    const int step = direction < 0 ? -1 : 1;
    for (const int at : {index + step, index - step, index + 2 * step}) {
        if (at >= 0 && at <= lastIndex && static_cast<size_t>(at) < paths.size()) {
            around.push_back(paths[static_cast<size_t>(at)]);
        }
    }
    return around;
}

} // namespace lumo
