// Opens the file the window is to show on a thread of its own when the read-ahead does not read
// it (animations, archives, pages, files the read-ahead passed over), so the window never waits
// for a worker: it keeps showing what it shows, can be stepped on or closed, and carries the open
// out once the news says the picture is there. Stepping to another file cancels the open under
// way (the worker is asked first, then ended).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "viewer/picture/decode_port.h"
#include "viewer/picture/decoded_news_port.h"
#include "viewer/picture/picture_cache.h"

namespace lumo {

class PictureOpener {
  public:
    // Files are opened through `port` (see SetPort) with `cache`; both must outlive this.
    PictureOpener(DecodePort& port, PictureCache& cache);
    // Cancels the open under way and waits for its thread (a port whose workers were closed
    // fails it at once).
    ~PictureOpener();
    PictureOpener(const PictureOpener&) = delete;
    PictureOpener& operator=(const PictureOpener&) = delete;

    // From the next open on.
    void SetPort(DecodePort& port);
    // Told on the opening thread when an open is done; none: nobody hears.
    void SetNews(DecodedNewsPort* news);

    // Starts opening `ask` unless the same open is on its way or done; any other is cancelled.
    void Start(const OpenAsk& ask);
    // Whether the open of the list entry `entry` is done.
    bool Done(const std::u16string& entry) const;
    // The open made for `ask` (the same entry, sub-item, direction and loader settings), once;
    // nothing when none was made for it, and then whatever was made goes. With `waitForIt`, an
    // open of `ask` still under way is waited for (it is the one the caller would make).
    std::optional<Opened> Take(const OpenAsk& ask, bool waitForIt = false);
    // Keeps only an open of `entry` (empty: none): another one under way is cancelled.
    void KeepOnly(const std::u16string& entry);

  private:
    void Run();
    // Whether two asks open the same picture the same way.
    static bool SameOpen(const OpenAsk& a, const OpenAsk& b);

    DecodePort* port_;
    PictureCache& cache_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_changed_; // an open ended, for a Take that waits
    std::optional<OpenAsk> wanted_;        // the open asked for, under way or waiting to start
    std::optional<OpenAsk> running_;       // the one the thread runs now
    std::optional<Opened> done_;           // what came of `wanted_`
    std::atomic<bool> cancel_{false};
    DecodedNewsPort* news_ = nullptr;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace lumo
