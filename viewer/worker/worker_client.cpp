#include "viewer/worker/worker_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/platform.h"
#include "platform/unique_fd.h"
#include "viewer/worker/channel.h"
#include "viewer/worker/inheritance.h"
#include "viewer/worker/shared_pixels.h"

extern char** environ;

namespace lumo::worker {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting request looks at its cancel flag.
constexpr int kPollSliceMs = 20;

std::string DefaultExecutable()
{
    return PlatformFolder() + "/lumo-decode";
}

bool Holds(const std::string& folder, const std::string& path)
{
    return !folder.empty() && (path == folder || (path.starts_with(folder) &&
                                                  (folder.back() == '/' || path[folder.size()] == '/')));
}

std::string FolderOf(const std::string& path)
{
    return NativePath(PathFolder(WidePath(path)));
}

struct Worker {
    pid_t pid = -1;
    UniqueFd channel;
    std::vector<std::string> folders; // the picture folders of its Landlock rules
    uint64_t colours = 0;             // the colour generation it has
    Lane lane = Lane::Any;            // the lane it serves once one took it
    bool ready = false;               // its Ready was read: it is up, not still starting
};

// What a request that got no sound answer gives: the picture counts as unsupported.
DecodeResult FailedResult(uint32_t id)
{
    DecodeResult result;
    result.answer.id = id;
    result.answer.status = Status::Failed;
    result.answer.record.width = kPictureUnsupported;
    return result;
}

// Whether the worker's Landlock rules let it read the picture.
bool Serves(const Worker& worker, const std::string& path)
{
    const std::string folder = FolderOf(path);
    return std::any_of(worker.folders.begin(), worker.folders.end(),
                       [&](const std::string& f) { return Holds(f, folder) || Holds(f, path); });
}

} // namespace

LoaderSettings LoaderSettingsOf(const ViewerSettings& settings)
{
    LoaderSettings out;
    CopyLoaderFields(settings, out);
    return out;
}

struct WorkerPool::Impl {
    PoolConfig config;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> idle; // oldest first
    std::vector<pid_t> busy;
    std::vector<pid_t> dying; // ended, not yet reaped
    uint32_t nextId = 1;
    uint64_t colourGeneration = 0;
    bool coloursEnabled = true;
    std::vector<uint8_t> profile;
    bool closed = false;
    // What the first worker that said it was up reported of the plug-ins; every worker loads the
    // same ones. Told to whoever waits for it whenever a worker's word comes or a request ends.
    std::optional<PluginFilters> filters;
    std::condition_variable requestEnded;

    std::unique_ptr<Worker> Spawn(const std::string& folder);
    bool SendColours(Worker& worker);
    void End(std::unique_ptr<Worker> worker);
    void ReapLocked();
    std::unique_ptr<Worker> Take(const std::string& path, Lane lane);
    bool HasFreeFor(const std::string& path) const;
    void Give(std::unique_ptr<Worker> worker);
    // Notes what a worker's Ready says (any thread, the mutex not held).
    void Heard(Worker& worker, std::span<const uint8_t> datagram);
    // Reads a fresh worker's Ready; false when none came in time (or it died).
    bool AwaitReady(Worker& worker, std::optional<Clock::time_point> deadline);
    DecodeResult Run(Worker& worker, const DecodeRequest& request, int fileFd, int timeoutSeconds,
                     const std::atomic<bool>* cancel, const std::function<void()>& sent, bool& healthy);
};

std::unique_ptr<Worker> WorkerPool::Impl::Spawn(const std::string& folder)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    UniqueFd mine(ends[0]);
    UniqueFd theirs(ends[1]);
    // The child's end must not already sit where it goes: dup2 onto itself keeps close-on-exec.
    if (theirs.get() == kChannelFd)
        theirs = UniqueFd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kChannelFd + 1));
    std::vector<std::string> kept;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (KeepsVariable(*e))
            kept.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& entry : kept)
        env.push_back(entry.data());
    env.push_back(nullptr);

    const std::string executable = config.executable.empty() ? DefaultExecutable() : config.executable;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kChannelFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The viewer's blocked signals (its threads block some) are not the worker's business.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A group of its own: Ctrl+C in the viewer's terminal is the viewer's to handle (it ends its
    // workers as it closes).
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    char* argv[] = {const_cast<char*>("lumo-decode"), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return nullptr;
    auto worker = std::make_unique<Worker>();
    worker->pid = pid;
    worker->channel = std::move(mine);
    StartMessage start = config.start;
    if (!folder.empty())
        start.readFolders.push_back(folder);
    worker->folders = start.readFolders;
    if (!start.tempFolder.empty())
        worker->folders.push_back(start.tempFolder);
    if (!SendDatagram(worker->channel.get(), Encode(start)) || !SendColours(*worker)) {
        End(std::move(worker));
        return nullptr;
    }
    return worker;
}

bool WorkerPool::Impl::SendColours(Worker& worker)
{
    if (worker.colours == colourGeneration)
        return true;
    const UniqueFd sealed = profile.empty() ? UniqueFd() : SealBytes(profile, "lumo-profile");
    if (!profile.empty() && !sealed)
        return false;
    const int fd = sealed.get();
    const bool sent = SendDatagram(worker.channel.get(), Encode(ColoursMessage{coloursEnabled}),
                                   sealed ? std::span<const int>(&fd, 1) : std::span<const int>());
    if (sent)
        worker.colours = colourGeneration;
    return sent;
}

void WorkerPool::Impl::End(std::unique_ptr<Worker> worker)
{
    if (!worker)
        return;
    if (worker->pid > 0) {
        ::kill(worker->pid, SIGKILL);
        dying.push_back(worker->pid);
    }
    ReapLocked();
}

void WorkerPool::Impl::ReapLocked()
{
    std::erase_if(dying, [](pid_t pid) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        return reaped == pid || (reaped < 0 && errno == ECHILD);
    });
}

bool WorkerPool::Impl::HasFreeFor(const std::string& path) const
{
    return std::any_of(idle.begin(), idle.end(), [&](const std::unique_ptr<Worker>& w) {
        return w->lane == Lane::Any && Serves(*w, path);
    });
}

std::unique_ptr<Worker> WorkerPool::Impl::Take(const std::string& path, Lane lane)
{
    // One that died while it waited (the kernel's memory killer, a user's kill) is replaced
    // before a request is lost on it.
    std::erase_if(idle, [&](std::unique_ptr<Worker>& w) {
        pollfd hung{w->channel.get(), 0, 0};
        if (::poll(&hung, 1, 0) <= 0 || (hung.revents & (POLLHUP | POLLERR)) == 0)
            return false;
        End(std::move(w));
        return true;
    });
    // The lane's own worker first, then a free one; a lane's worker serves no other lane. Among
    // free ones, one that is up already beats a spare still starting.
    auto found = std::find_if(idle.begin(), idle.end(), [&](const std::unique_ptr<Worker>& w) {
        return w->lane == lane && Serves(*w, path);
    });
    if (found == idle.end() && lane != Lane::Any) {
        auto free = [&](const std::unique_ptr<Worker>& w) {
            return w->lane == Lane::Any && Serves(*w, path);
        };
        found = std::find_if(idle.begin(), idle.end(), [&](const auto& w) { return free(w) && w->ready; });
        if (found == idle.end())
            found = std::find_if(idle.begin(), idle.end(), free);
    }
    std::unique_ptr<Worker> worker;
    if (found == idle.end()) {
        worker = Spawn(FolderOf(path));
    } else {
        worker = std::move(*found);
        idle.erase(found);
    }
    if (worker && lane != Lane::Any) {
        // The lane's worker of another folder is of no more use to it.
        std::erase_if(idle, [&](std::unique_ptr<Worker>& w) {
            if (w->lane != lane)
                return false;
            End(std::move(w));
            return true;
        });
        worker->lane = lane;
    }
    return worker;
}

void WorkerPool::Impl::Give(std::unique_ptr<Worker> worker)
{
    if (!worker)
        return;
    if (closed) {
        End(std::move(worker));
        return;
    }
    idle.push_back(std::move(worker));
    // The oldest free workers go first; a lane's worker only when nothing else is left to end.
    while (idle.size() > config.maxIdle) {
        auto oldest = std::find_if(idle.begin(), idle.end(),
                                   [](const std::unique_ptr<Worker>& w) { return w->lane == Lane::Any; });
        if (oldest == idle.end())
            oldest = idle.begin();
        End(std::move(*oldest));
        idle.erase(oldest);
    }
}

void WorkerPool::Impl::Heard(Worker& worker, std::span<const uint8_t> datagram)
{
    worker.ready = true;
    std::optional<ReadyMessage> ready = ParseReady(datagram);
    const std::lock_guard hold(mutex);
    if (ready && !filters)
        filters = PluginFilters{std::move(ready->pluginFilters), ready->filtersComplete};
    requestEnded.notify_all(); // whoever waits for them
}

bool WorkerPool::Impl::AwaitReady(Worker& worker, std::optional<Clock::time_point> deadline)
{
    for (;;) {
        int waitMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            waitMs = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd wait{worker.channel.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        Datagram datagram;
        if (ReceiveDatagram(worker.channel.get(), datagram) != Received::Datagram ||
            KindOf(datagram.bytes) != Kind::Ready)
            return false;
        Heard(worker, datagram.bytes);
        return true;
    }
}

DecodeResult WorkerPool::Impl::Run(Worker& worker, const DecodeRequest& request, int fileFd,
                                   int timeoutSeconds, const std::atomic<bool>* cancel,
                                   const std::function<void()>& sent, bool& healthy)
{
    DecodeResult result = FailedResult(request.id);
    healthy = false;
    const std::vector<uint8_t> bytes = Encode(request);
    if (!SendDatagram(worker.channel.get(), bytes,
                      fileFd >= 0 ? std::span<const int>(&fileFd, 1) : std::span<const int>()))
        return result;
    sent();
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (timeoutSeconds > 0)
        deadline = start + std::chrono::seconds(timeoutSeconds);
    std::optional<Clock::time_point> graceEnd;
    for (;;) {
        const auto now = Clock::now();
        if ((deadline && now >= *deadline) || (graceEnd && now >= *graceEnd))
            return result; // overran: the caller ends the worker
        if (cancel != nullptr && cancel->load() && !graceEnd) {
            if (!SendDatagram(worker.channel.get(), Encode(CancelMessage{request.id})))
                return result;
            graceEnd = now + std::chrono::milliseconds(config.cancelGraceMs);
        }
        pollfd wait{worker.channel.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR)
            return result;
        if (ready <= 0)
            continue;
        Datagram datagram;
        if (ReceiveDatagram(worker.channel.get(), datagram) != Received::Datagram)
            return result; // the worker died: crashed, killed by its filter or its limits
        if (KindOf(datagram.bytes) == Kind::Ready) {
            Heard(worker, datagram.bytes); // a fresh worker says it is up before it answers
            continue;
        }
        std::optional<DecodeAnswer> answer = ParseAnswer(datagram.bytes);
        if (!answer || answer->id != request.id)
            return result;
        if (answer->status == Status::Decoded) {
            if (datagram.fds.empty())
                return result;
            result.bitmap = MapSealedPixels(datagram.fds[0].get(), *answer->pixels);
            if (!result.bitmap)
                return result;
        }
        result.answer = std::move(*answer);
        if (graceEnd && result.answer.status == Status::Decoded) {
            // Finished within the grace: the caller no longer wants it, but the worker is sound.
            result.bitmap.reset();
            result.answer.status = Status::Cancelled;
            result.answer.pixels.reset();
        }
        healthy = true;
        return result;
    }
}

WorkerPool::WorkerPool(PoolConfig config) : impl_(std::make_unique<Impl>())
{
    impl_->config = std::move(config);
}

WorkerPool::~WorkerPool()
{
    Close();
}

void WorkerPool::Warm(const std::string& folder)
{
    const std::lock_guard hold(impl_->mutex);
    if (!impl_->closed)
        impl_->Give(impl_->Spawn(folder));
}

DecodeResult WorkerPool::Decode(DecodeRequest request, int timeoutSeconds, const std::atomic<bool>* cancel,
                                Lane lane)
{
    std::unique_ptr<Worker> worker;
    {
        const std::lock_guard hold(impl_->mutex);
        impl_->ReapLocked();
        request.id = impl_->nextId++;
        if (impl_->nextId == 0)
            impl_->nextId = 1;
        if (!impl_->closed)
            worker = impl_->Take(request.path, lane);
        if (worker && !impl_->SendColours(*worker))
            impl_->End(std::move(worker));
        if (worker)
            impl_->busy.push_back(worker->pid);
    }
    if (!worker)
        return FailedResult(request.id);
    // Opening is not parsing: the worker reads the picture through this descriptor's file.
    const UniqueFd file(::open(request.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // While it decodes, the next request of this folder (the read-ahead's, the next step's) gets
    // a worker of its own started.
    auto startSpare = [&] {
        const std::lock_guard hold(impl_->mutex);
        if (!impl_->closed && !impl_->HasFreeFor(request.path))
            impl_->Give(impl_->Spawn(FolderOf(request.path)));
    };
    bool healthy = false;
    DecodeResult result =
        impl_->Run(*worker, request, file.get(), timeoutSeconds, cancel, startSpare, healthy);
    result.worker = worker->pid;
    const std::lock_guard hold(impl_->mutex);
    std::erase(impl_->busy, worker->pid);
    if (healthy)
        impl_->Give(std::move(worker));
    else
        impl_->End(std::move(worker));
    impl_->requestEnded.notify_all();
    return result;
}

std::optional<PluginFilters> WorkerPool::Filters(const std::string& folder, int timeoutSeconds)
{
    std::optional<Clock::time_point> deadline;
    if (timeoutSeconds > 0)
        deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    std::unique_lock hold(impl_->mutex);
    bool spawned = false;
    while (!impl_->filters && !impl_->closed) {
        auto fresh = std::find_if(impl_->idle.begin(), impl_->idle.end(),
                                  [](const std::unique_ptr<Worker>& w) { return !w->ready; });
        if (fresh != impl_->idle.end()) {
            std::unique_ptr<Worker> worker = std::move(*fresh);
            impl_->idle.erase(fresh);
            impl_->busy.push_back(worker->pid);
            hold.unlock();
            const bool up = impl_->AwaitReady(*worker, deadline);
            hold.lock();
            std::erase(impl_->busy, worker->pid);
            if (up)
                impl_->Give(std::move(worker));
            else
                impl_->End(std::move(worker));
            if (!up)
                return std::nullopt;
            continue;
        }
        if (impl_->busy.empty()) {
            // Every worker that was up has gone without a word: one more is started, once.
            if (spawned)
                return std::nullopt;
            spawned = true;
            impl_->Give(impl_->Spawn(folder));
            if (impl_->idle.empty())
                return std::nullopt;
            continue;
        }
        // A busy one says it is up before it answers.
        if (!deadline)
            impl_->requestEnded.wait(hold);
        else if (impl_->requestEnded.wait_until(hold, *deadline) == std::cv_status::timeout)
            return impl_->filters;
    }
    return impl_->filters;
}

void WorkerPool::SetColours(bool enabled, std::vector<uint8_t> displayProfile)
{
    const std::lock_guard hold(impl_->mutex);
    impl_->coloursEnabled = enabled;
    impl_->profile = std::move(displayProfile);
    ++impl_->colourGeneration;
}

void WorkerPool::Close()
{
    const std::lock_guard hold(impl_->mutex);
    impl_->closed = true;
    for (std::unique_ptr<Worker>& worker : impl_->idle)
        impl_->End(std::move(worker));
    impl_->idle.clear();
    // A busy worker's request sees its channel close and fails; its caller then ends it.
    for (pid_t pid : impl_->busy)
        ::kill(pid, SIGKILL);
    impl_->ReapLocked();
}

std::vector<pid_t> WorkerPool::WorkerPids() const
{
    const std::lock_guard hold(impl_->mutex);
    std::vector<pid_t> pids = impl_->busy;
    for (const std::unique_ptr<Worker>& worker : impl_->idle)
        pids.push_back(worker->pid);
    return pids;
}

} // namespace lumo::worker
