/*
 * Runs one open at a time on its own thread. Start records the request and wakes Run, which calls
 * the port without the lock and stores the result for Take to hand over. Requests, results and the
 * cancel flag change under one mutex, so a replaced request cancels the running open and its
 * result is dropped.
 */
#include "viewer/picture/picture_opener.h"

#include <utility>

#include "viewer/worker/worker_client.h"

namespace lumo {

// The thread member is declared last, so everything Run uses exists before it starts.
PictureOpener::PictureOpener(DecodePort& port, PictureCache& cache)
    : port_(&port), cache_(cache), thread_([this] { Run(); })
{
}

PictureOpener::~PictureOpener()
{
    {
        const std::lock_guard hold(mutex_);
        stop_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PictureOpener::SetPort(DecodePort& port)
{
    const std::lock_guard hold(mutex_);
    port_ = &port;
}

void PictureOpener::SetNews(DecodedNewsPort* news)
{
    const std::lock_guard hold(mutex_);
    news_ = news;
}

bool PictureOpener::SameOpen(const OpenAsk& a, const OpenAsk& b)
{
    return a.entry == b.entry && a.subIndex == b.subIndex && a.direction == b.direction &&
           a.firstOfFile == b.firstOfFile && a.rule == b.rule &&
           worker::LoaderSettingsOf(a.settings) == worker::LoaderSettingsOf(b.settings);
}

void PictureOpener::Start(const OpenAsk& ask)
{
    {
        const std::lock_guard hold(mutex_);
        // A finished open counts too, so repeating the request keeps its result.
        if (wanted_ && SameOpen(*wanted_, ask)) {
            return;
        }
        wanted_ = ask;
        done_.reset();
        if (running_) {
            cancel_ = true;
        }
    }
    wake_.notify_all();
}

bool PictureOpener::Done(const std::u16string& entry) const
{
    const std::lock_guard hold(mutex_);
    return done_ && wanted_ && wanted_->entry == entry;
}

std::optional<Opened> PictureOpener::Take(const OpenAsk& ask, bool waitForIt)
{
    std::unique_lock hold(mutex_);
    if (!wanted_) {
        return std::nullopt;
    }
    if (waitForIt && SameOpen(*wanted_, ask)) {
        done_changed_.wait(hold, [&] { return done_ || !wanted_ || !SameOpen(*wanted_, ask); });
        if (!wanted_) {
            return std::nullopt;
        }
    }
    std::optional<Opened> taken;
    if (done_ && SameOpen(*wanted_, ask)) {
        taken = std::move(done_);
    } else if (running_) {
        cancel_ = true;
    }
    // Even a mismatched Take ends the request, so Run does not start it again.
    wanted_.reset();
    done_.reset();
    return taken;
}

void PictureOpener::KeepOnly(const std::u16string& entry)
{
    const std::lock_guard hold(mutex_);
    if (!wanted_ || wanted_->entry == entry) {
        return;
    }
    wanted_.reset();
    done_.reset();
    if (running_) {
        cancel_ = true;
    }
}

void PictureOpener::Run()
{
    std::unique_lock hold(mutex_);
    for (;;) {
        // An untaken result keeps the thread asleep; otherwise it would open the same file again.
        wake_.wait(hold, [&] { return stop_ || (wanted_ && !done_); });
        if (stop_) {
            return;
        }
        const OpenAsk ask = *wanted_;
        running_ = ask;
        cancel_ = false;
        DecodePort* port = port_;
        hold.unlock();
        Opened opened = port->Open(ask, cache_, &cancel_);
        hold.lock();
        // Asking for A, then B, then A again matches the running ask, but A was cancelled
        // meanwhile, so it is opened afresh.
        const bool still = wanted_ && SameOpen(*wanted_, ask) && !cancel_;
        running_.reset();
        if (!still) {
            done_changed_.notify_all();
            continue;
        }
        done_ = std::move(opened);
        done_changed_.notify_all();
        if (news_ != nullptr) {
            // Called with the mutex held: calling back into this object from here would deadlock.
            news_->PictureReady();
        }
    }
}

} // namespace lumo
