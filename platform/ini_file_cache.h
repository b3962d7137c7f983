// INI files parsed once and reused while they stay the same on disk. Readers ask for one key at a
// time (the viewer's start-up asks some two hundred times), and a stat costs far less than
// opening, reading and splitting the whole file again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/file_stamp.h"
#include "platform/ini_lines.h"
#include "platform/platform.h"

namespace lumo {

class LUMO_PLATFORM_API IniFileCache {
  public:
    using StatFunction = int (*)(const char* path, struct stat* st);
    using ClockFunction = int64_t (*)(); // wall-clock time in nanoseconds since 1970

    // Two writes within one tick of a file system's clock leave the same stamp. Until a file's
    // last change is older than the moment its bytes were read by more than a tick, a matching
    // stamp is not taken on trust and the bytes are compared instead. File systems that keep whole
    // seconds (some keep even ones) show no fraction in either time; the others take their times
    // from the kernel's clock, which ticks every few milliseconds.
    static constexpr int64_t kWholeSecondsSettleNs = 2'000'000'000;
    static constexpr int64_t kFineSettleNs = 100'000'000;
    // Beyond this many files, the kept ones are dropped and the cache fills anew.
    static constexpr size_t kMaxFiles = 8;

    static int64_t WallClockNow();

    // `stat` and `now` are the system's own; tests put in a file system whose clock stands still.
    explicit IniFileCache(StatFunction stat = ::stat, ClockFunction now = WallClockNow);
    IniFileCache(const IniFileCache&) = delete;
    IniFileCache& operator=(const IniFileCache&) = delete;

    // The file at `path` as it is now, or nothing when it cannot be read.
    std::shared_ptr<const ParsedIni> Get(const std::string& path);
    // Drops every kept file; whoever writes a file calls it once the write is done.
    void Forget();

  private:
    struct Kept {
        FileStamp stamp;
        int64_t readAtNs = 0; // the clock just before the file was looked at
        std::shared_ptr<const ParsedIni> parsed;
    };

    const StatFunction stat_;
    const ClockFunction now_;
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
};

} // namespace lumo
