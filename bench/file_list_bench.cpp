// Lists and sorts a folder of many files by name, size and type, and times `ls -l -v` (and
// `ls -l -S`) on the same folder in the same run. Prints each median and its ratio to ls.
// Usage: file_list_bench [file count] [rounds]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/app/folder_listing.h"
#include "viewer/qt/type_names.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a program with its output thrown away; false when it could not run or failed.
bool Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeFolder(const std::filesystem::path& folder, int count)
{
    std::filesystem::create_directories(folder);
    std::mt19937 random(1);
    const char* prefixes[] = {"IMG_", "photo", "Scan ", "DSC", "shot-", "page"};
    const char* extensions[] = {".jpg", ".JPG", ".png", ".gif", ".webp", ".txt", ".tif", ".bmp"};
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string(prefixes[random() % 6]) + std::to_string(random() % 100000) +
                                 "_" + std::to_string(i) + extensions[random() % 8];
        const std::string path = (folder / name).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            continue;
        // Sparse sizes: realistic size keys without writing the bytes.
        if (ftruncate(fd, static_cast<off_t>(random() % 5000000)) != 0)
            std::perror("ftruncate");
        close(fd);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumo-file-list-bench-" + std::to_string(getpid()));
    MakeFolder(folder, count);
    const std::u16string wideFolder = lumo::WidePath(folder.string());

    lumo::ViewerSettings settings;
    size_t listed = 0;
    auto ours = [&](int method) {
        return [&, method] {
            settings.SortMethod = method;
            lumo::MimeTypeNames types; // fresh each round: its cache is part of the cost
            lumo::PathList list = lumo::ListFolder(wideFolder, settings);
            lumo::SortFileList(list, settings, &types);
            listed = list.size();
        };
    };
    const std::string dir = folder.string();
    bool lsRan = true;
    auto ls = [&](const char* order) {
        return [&, order] { lsRan = Run({"ls", "-l", order, dir}) && lsRan; };
    };

    ls("-v")(); // warm the directory and inode caches for everyone
    const double lsName = MedianMs(rounds, ls("-v"));
    const double lsSize = MedianMs(rounds, ls("-S"));
    const double byName = MedianMs(rounds, ours(1));
    const double bySize = MedianMs(rounds, ours(4));
    const double byType = MedianMs(rounds, ours(3));
    std::filesystem::remove_all(folder);
    if (!lsRan) {
        std::fprintf(stderr, "ls could not run\n");
        return 1;
    }

    std::printf("folder of %d files (%zu listed), median of %d rounds\n", count, listed, rounds);
    std::printf("%-28s %9.1f ms\n", "ls -l -v", lsName);
    std::printf("%-28s %9.1f ms\n", "ls -l -S", lsSize);
    std::printf("%-28s %9.1f ms  %.2fx ls -l -v\n", "list + sort by name", byName, byName / lsName);
    std::printf("%-28s %9.1f ms  %.2fx ls -l -v  %.2fx ls -l -S\n", "list + sort by size", bySize,
                bySize / lsName, bySize / lsSize);
    std::printf("%-28s %9.1f ms  %.2fx ls -l -v\n", "list + sort by type", byType, byType / lsName);
    return 0;
}
