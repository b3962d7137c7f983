/*
 * Keeps the list of files and the position in it consistent as files are replaced, removed or
 * added. lastIndex, not the size of the list, decides whether a file is open, so the lookups test
 * it first and then check the index against the real size.
 */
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
    // Removing the last of three entries moves index from 2 to 1; elsewhere the index stays and
    // now names the following file.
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

PathList FileList::Neighbours(int direction, int at) const
{
    PathList around;
    if (lastIndex < 0) {
        return around;
    }
    const int from = at < 0 ? index : at;
    const int step = direction < 0 ? -1 : 1;
    // Stepping forward from 4 with lastIndex 5 gives entries 5 and 3; 6 is outside and is dropped,
    // as the list doesn't wrap.
    for (const int i : {from + step, from - step, from + 2 * step}) {
        if (i >= 0 && i <= lastIndex && static_cast<size_t>(i) < paths.size()) {
            around.push_back(paths[static_cast<size_t>(i)]);
        }
    }
    return around;
}

} // namespace lumo
