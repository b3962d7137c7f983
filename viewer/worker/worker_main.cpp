// lumo-decode: one decode worker. The viewer starts it with its end of the channel as descriptor 3
// and sends the start-up message; the worker locks itself in, loads the plug-ins and then serves
// one request at a time until the viewer closes the channel. A second thread keeps reading the
// channel, so a cancel reaches the decode that runs.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "viewer/imaging/codecs/heavy_module.h"
#include "viewer/worker/channel.h"
#include "viewer/worker/decode_service.h"
#include "viewer/worker/protocol.h"
#include "viewer/worker/sandbox.h"
#include "viewer/worker/shared_pixels.h"

#ifdef LUMO_WORKER_ASAN
// The leak check at exit stops the threads with ptrace from a process of its own, which the
// filter rightly refuses.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace lumo::worker {
namespace {

// Larger display profiles are refused (they are a few kilobytes; LUT profiles a few hundred).
constexpr size_t kMaxProfileBytes = 16 << 20;

// Requests and colour changes, in the order they came; cancels act at once.
class Inbox {
  public:
    void Run()
    {
        for (;;) {
            Datagram datagram;
            const Received received = ReceiveDatagram(kChannelFd, datagram);
            // The viewer is gone (or ended us): nobody can take an answer, so a decode that runs,
            // a plug-in that hangs included, ends here.
            if (received != Received::Datagram)
                ::_exit(0);
            if (KindOf(datagram.bytes) == Kind::Cancel) {
                const std::optional<CancelMessage> cancel = ParseCancel(datagram.bytes);
                if (cancel) {
                    cancelledId_ = cancel->id;
                    if (cancel->id == running_.load())
                        cancelled_ = true;
                }
                continue;
            }
            const std::lock_guard hold(mutex_);
            queue_.push_back(std::move(datagram));
            ready_.notify_all();
        }
    }

    Datagram Next()
    {
        std::unique_lock hold(mutex_);
        ready_.wait(hold, [&] { return !queue_.empty(); });
        Datagram next = std::move(queue_.front());
        queue_.pop_front();
        return next;
    }

    // Called before a request runs: a cancel naming it counts from now on.
    const std::atomic<bool>& Begin(uint32_t id)
    {
        running_ = id;
        cancelled_ = cancelledId_.load() == id; // the cancel may have come while it waited
        return cancelled_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Datagram> queue_;
    std::atomic<uint32_t> running_{0};
    std::atomic<uint32_t> cancelledId_{0};
    std::atomic<bool> cancelled_{false};
};

void Answer(DecodeAnswer answer, const UniqueFd& pixels)
{
    // Texts too long for one datagram are dropped rather than the answer.
    std::vector<uint8_t> bytes = Encode(answer);
    if (bytes.size() > kMaxMessageBytes) {
        answer.clipboard.reset();
        answer.memberName.clear();
        bytes = Encode(answer);
    }
    const int fd = pixels.get();
    SendDatagram(kChannelFd, bytes, pixels ? std::span<const int>(&fd, 1) : std::span<const int>());
}

[[noreturn]] void Serve(DecodeService& service, Inbox& inbox)
{
    for (;;) {
        const Datagram datagram = inbox.Next();
        const std::optional<Kind> kind = KindOf(datagram.bytes);
        if (kind == Kind::Colours) {
            const std::optional<ColoursMessage> colours = ParseColours(datagram.bytes);
            std::optional<std::vector<uint8_t>> profile;
            if (!datagram.fds.empty())
                profile = ReadSealedBytes(datagram.fds[0].get(), kMaxProfileBytes);
            if (colours)
                service.ConfigureColours(colours->enabled, profile ? *profile : std::vector<uint8_t>());
            continue;
        }
        const std::optional<DecodeRequest> request = ParseDecode(datagram.bytes);
        if (!request) {
            // Its id cannot be trusted either: an answer to none fails whatever the viewer waits for.
            DecodeAnswer refusal;
            refusal.status = Status::NoPicture;
            refusal.record.width = kPictureUnsupported;
            Answer(refusal, UniqueFd());
            continue;
        }
        const std::atomic<bool>& cancel = inbox.Begin(request->id);
        UniqueFd pixels;
        const int fileFd = datagram.fds.empty() ? -1 : datagram.fds[0].get();
        const DecodeAnswer answer = service.Decode(*request, fileFd, cancel, pixels);
        Answer(answer, pixels);
    }
}

int Main()
{
    CloseInheritedDescriptors();
    Datagram first;
    if (ReceiveDatagram(kChannelFd, first) != Received::Datagram)
        return 0;
    const std::optional<StartMessage> start = ParseStart(first.bytes);
    if (!start) {
        std::fprintf(stderr, "lumo-decode: the start-up message does not parse\n");
        return 2;
    }
    SandboxPlan plan;
    plan.readFolders = start->readFolders;
    plan.readFolders.push_back(start->pluginFolder);
    // The AVIF, HEIF and JPEG XL decoders are loaded after the sandbox is up, on the first such
    // file; the plug-in folder need not be the one they sit in.
    plan.readFolders.push_back(codec::HeavyModulePath());
    if (!start->userPluginFolder.empty())
        plan.readFolders.push_back(start->userPluginFolder);
    if (!start->iniPath.empty()) {
        // The viewer's own settings name the plug-in folder it chose; they are read before the
        // sandbox, as no picture's byte is.
        plan.readFolders.push_back(start->iniPath);
        const std::u16string spiDir = GetProfileString(u"SystemSetting", u"SpiDir", u"", start->iniPath, 260);
        if (!spiDir.empty())
            plan.readFolders.push_back(NativePath(spiDir));
    }
    if (!start->tempFolder.empty())
        plan.writeFolders.push_back(start->tempFolder);
    const SandboxResult sandbox = ApplySandbox(plan);
    if (const std::string line = MissingProtectionsLine(sandbox.missing); !line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());

    DecodeService service(*start);
    ReadyMessage readyMessage{sandbox.missing, sandbox.landlockAbi, service.PluginFilters()};
    std::vector<uint8_t> ready = Encode(readyMessage);
    while (ready.size() > kMaxMessageBytes) {
        readyMessage.pluginFilters.pop_back();
        readyMessage.filtersComplete = false;
        ready = Encode(readyMessage);
    }
    if (!SendDatagram(kChannelFd, ready))
        return 0;
    Inbox inbox;
    std::thread reader([&] { inbox.Run(); });
    reader.detach();
    Serve(service, inbox); // until the reader sees the channel close and ends the process
}

} // namespace
} // namespace lumo::worker

int main()
{
    return lumo::worker::Main();
}
