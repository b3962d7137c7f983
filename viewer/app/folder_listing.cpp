#include "viewer/app/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>

#include "platform/platform.h"

namespace lumo {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool IsExistingFile(std::u16string_view path)
{
    struct stat st {};
    return stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

using Compare = int (*)(std::u16string_view, std::u16string_view);

// Names split once, so the comparisons of a sort do not search for extensions again and again.
struct NameParts {
    std::u16string_view name;
    std::u16string_view base;
    std::u16string_view extension;
};

NameParts SplitName(std::u16string_view path)
{
    const std::u16string_view name = PathStripPath(path);
    const size_t dot = PathFindExtension(name);
    return {name, name.substr(0, dot), name.substr(dot)};
}

// Ascending: equal base names (A to Z folded) are ordered by extension, others by base name, so
// "a.bmp" precedes "a.jpg" and "a9.png" precedes "a10.jpg".
int CompareAscending(const NameParts& a, const NameParts& b, Compare compare)
{
    if (EqualsFoldAZ(a.base, b.base))
        return compare(a.extension, b.extension);
    return compare(a.base, b.base);
}

// Reorders `list` by the order of `indices`.
void Permute(PathList& list, const std::vector<uint32_t>& indices)
{
    PathList sorted;
    sorted.reserve(list.size());
    for (uint32_t i : indices)
        sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

void SortByName(PathList& list, bool descending, Compare compare)
{
    std::vector<NameParts> parts;
    parts.reserve(list.size());
    for (const std::u16string& path : list)
        parts.push_back(SplitName(path));
    std::vector<uint32_t> indices(list.size());
    std::iota(indices.begin(), indices.end(), 0u);
    // Names that the compare finds equal ("a1" and "a01", or names differing only in case, which a
    // case-sensitive file system allows) fall back to their code units, so the order never depends
    // on the enumeration order and a re-listed, unchanged folder sorts the same. The rule does not
    // promise a strict weak order for every set of names, so a merge sort (which stays in bounds
    // whatever the compare answers) does the work.
    if (descending) {
        std::stable_sort(indices.begin(), indices.end(), [&](uint32_t x, uint32_t y) {
            const int c = compare(parts[x].name, parts[y].name);
            return c != 0 ? c > 0 : parts[x].name > parts[y].name;
        });
    } else {
        std::stable_sort(indices.begin(), indices.end(), [&](uint32_t x, uint32_t y) {
            const int c = CompareAscending(parts[x], parts[y], compare);
            return c != 0 ? c < 0 : parts[x].name < parts[y].name;
        });
    }
    Permute(list, indices);
}

template <typename Key, typename Less>
void SortByKey(PathList& list, bool descending, const std::vector<Key>& keys, Less less)
{
    std::vector<uint32_t> indices(list.size());
    std::iota(indices.begin(), indices.end(), 0u);
    if (descending)
        std::stable_sort(indices.begin(), indices.end(),
                         [&](uint32_t x, uint32_t y) { return less(keys[y], keys[x]); });
    else
        std::stable_sort(indices.begin(), indices.end(),
                         [&](uint32_t x, uint32_t y) { return less(keys[x], keys[y]); });
    Permute(list, indices);
}

// Only the low 32 bits of the size take part, so files of 4 GiB and more order by their size
// modulo 2^32, as the list always has.
uint32_t SizeKey(const std::u16string& path)
{
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0)
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

} // namespace

PathList ListFolder(std::u16string_view folder, const ViewerSettings& settings)
{
    PathList list;
    const std::string native = NativePath(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(native.empty() ? "." : native.c_str()));
    if (!dir)
        return list;
    const int dirFd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A link to a folder is a folder; a dangling link stays a (missing) file.
            struct stat st {};
            isDir = fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            continue;
        // Hidden means a leading dot here; no file carries a system attribute, so ignoreSystemFile
        // has nothing to leave out.
        if (settings.ignoreHiddenFile && name[0] == '.')
            continue;
        list.push_back(PathCombine(folder, WidePath(name)));
    }
    return list;
}

void SortFileList(PathList& list, const ViewerSettings& settings, TypeNameSource* typeNames)
{
    if (settings.SortMethod == 0 || list.size() < 2)
        return;
    const bool descending = settings.SortDescending;
    SortByName(list, descending, settings.NoLogicalSort ? &CompareLocaleNoCase : &CompareLogical);
    switch (settings.SortMethod) {
    case 2: {
        std::vector<std::u16string_view> keys;
        keys.reserve(list.size());
        for (const std::u16string& path : list)
            keys.push_back(PathExtension(path));
        SortByKey(list, descending, keys,
                  [](std::u16string_view a, std::u16string_view b) { return CompareFoldAZ(a, b) < 0; });
        break;
    }
    case 3: {
        std::vector<std::u16string> keys;
        keys.reserve(list.size());
        for (const std::u16string& path : list)
            keys.push_back(typeNames ? typeNames->TypeName(PathStripPath(path)) : std::u16string());
        SortByKey(list, descending, keys,
                  [](const std::u16string& a, const std::u16string& b) { return CompareFoldAZ(a, b) < 0; });
        break;
    }
    case 4: {
        std::vector<uint32_t> keys;
        keys.reserve(list.size());
        for (const std::u16string& path : list)
            keys.push_back(SizeKey(path));
        SortByKey(list, descending, keys, std::less<uint32_t>());
        break;
    }
    case 5:
    case 6: {
        std::vector<uint64_t> keys;
        keys.reserve(list.size());
        for (const std::u16string& path : list) {
            const std::string native = NativePath(path);
            keys.push_back(
                (settings.SortMethod == 5 ? FileCreationTime(native) : FileWriteTime(native)).value_or(0));
        }
        SortByKey(list, descending, keys, std::less<uint64_t>());
        break;
    }
    default:
        break; // 1 and every unknown method: name order only
    }
}

int FindFileIndex(const PathList& list, std::u16string_view path)
{
    if (list.empty())
        return -1;
    if (list.size() == 1)
        return 0;
    // A case-sensitive file system can hold "A.jpg" beside "a.jpg"; the one asked for by its exact
    // name must win over an earlier one that only differs in case.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == path)
            return static_cast<int>(i);
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (EqualsFoldAZ(list[i], path))
            return static_cast<int>(i);
    return static_cast<int>(list.size() - 1);
}

bool FolderUnchanged(const ViewerSettings& settings, const PathList& list, TypeNameSource* typeNames)
{
    if (list.empty())
        return true;
    PathList now = ListFolder(PathFolder(list.front()), settings);
    // A file opened although the hidden filter leaves it out is listed alone (BuildListForFile);
    // as long as it is still there, that is no change.
    if (now.empty() && list.size() == 1 && IsExistingFile(list.front()))
        now.push_back(list.front());
    if (now.size() != list.size())
        return false;
    SortFileList(now, settings, typeNames);
    return now == list;
}

void BuildListForFile(FileList& state, std::u16string_view filePath, const ViewerSettings& settings,
                      TypeNameSource* typeNames)
{
    if (!IsExistingFile(filePath)) {
        state.lastIndex = -1;
        return;
    }
    PathList paths = ListFolder(PathFolder(filePath), settings);
    SortFileList(paths, settings, typeNames);
    if (paths.empty())
        paths.emplace_back(filePath);
    const int current = FindFileIndex(paths, filePath);
    state.Assign(std::move(paths), current);
}

RereadResult RereadFileList(FileList& state, const ViewerSettings& settings, TypeNameSource* typeNames)
{
    const std::u16string current = state.Current();
    if (current.empty())
        return RereadResult::NoFile;
    if (!IsExistingFile(current))
        return RereadResult::CurrentMissing;
    BuildListForFile(state, current, settings, typeNames);
    return RereadResult::Reread;
}

} // namespace lumo
