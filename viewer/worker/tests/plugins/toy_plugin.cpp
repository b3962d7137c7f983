// A plug-in that misbehaves the way the worker's sandbox and pool must survive. It takes files
// that begin with "TOY " and does what the next word says:
//   fine    a 1x1 picture
//   crash   a write through a null pointer
//   hang    never returns
//   escape  tries to write a file beside the picture and to open sockets, then puts what became
//           of each try on the clipboard ("write=<errno> inet=<errno> unix=<errno>", 0 when it
//           worked) and gives a 1x1 picture
//   spawn   starts a process (fork), as a plug-in that runs a program would
//   shout   puts 40000 characters on the clipboard, more than one answer can carry, and gives a
//           1x1 picture
// ToyPictureCalls counts the pictures asked of it in this process, so a test sees which process
// offered a file to it and how often. Inside a worker that count is out of a test's reach, so each
// call that names a file also writes a line on standard error, which the workers share with the
// viewer: "toy: supported <path>", "toy: info <path>" and "toy: picture <path>".
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fd_io.h"
#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace {

std::string Head(const std::string& path)
{
    char buffer[64] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// 0 when the call worked, its errno otherwise.
int Outcome(int result)
{
    if (result < 0)
        return errno;
    ::close(result);
    return 0;
}

std::string Escape(const std::string& path)
{
    const std::string beside = path + ".escaped";
    const int write = Outcome(::open(beside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const int inet = Outcome(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int local = Outcome(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return "write=" + std::to_string(write) + " inet=" + std::to_string(inet) +
           " unix=" + std::to_string(local);
}

// A real fault, not the sanitizer's report of one.
__attribute__((no_sanitize("undefined"))) void Crash()
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// A line is one write, so the lines of workers writing at once stay whole.
void Tell(const char* call, const char16_t* source)
{
    const std::string line = std::string("toy: ") + call + " " + lumo::NativePath(source) + "\n";
    lumo::WriteFully(STDERR_FILENO, line.data(), line.size());
}

HLOCAL Block(const void* bytes, size_t size)
{
    HLOCAL handle = LocalAlloc(LMEM_MOVEABLE, size);
    if (handle) {
        std::memcpy(LocalLock(handle), bytes, size);
        LocalUnlock(handle);
    }
    return handle;
}

} // namespace

SPH_EXPORT int GetPluginInfoW(int index, char16_t* text, int capacity)
{
    const char16_t* answers[] = {u"00IN", u"toy", u"*.toy", u"toy pictures"};
    if (index < 0 || index > 3 || capacity <= 0)
        return 0;
    return static_cast<int>(lumo::CopyToBuffer(answers[index], text, static_cast<size_t>(capacity)));
}

SPH_EXPORT int IsSupportedW(const char16_t* name, void* head)
{
    Tell("supported", name);
    return !LUMO_HEAD_IS_HANDLE(head) && std::memcmp(head, "TOY ", 4) == 0;
}

SPH_EXPORT int GetPictureInfoW(const char16_t* source, intptr_t, unsigned, PictureInfo* info)
{
    Tell("info", source);
    std::memset(info, 0, sizeof *info);
    info->width = 1;
    info->height = 1;
    info->colorDepth = 24;
    return ResultOk;
}

static int pictureCalls = 0;

SPH_EXPORT int ToyPictureCalls()
{
    return pictureCalls;
}

SPH_EXPORT int GetPictureW(const char16_t* source, intptr_t, unsigned, HLOCAL* info, HLOCAL* bits,
                           ProgressCallback, intptr_t)
{
    ++pictureCalls;
    // Before the file is read: a picture that crashes or hangs was asked for all the same.
    Tell("picture", source);
    const std::string path = lumo::NativePath(source);
    const std::string head = Head(path);
    if (head.starts_with("TOY crash"))
        Crash();
    if (head.starts_with("TOY hang"))
        for (;;)
            ::sleep(1);
    if (head.starts_with("TOY escape"))
        lumo::HostSetClipboardText(lumo::WidePath(Escape(path)));
    if (head.starts_with("TOY spawn") && ::fork() == 0)
        ::_exit(0);
    if (head.starts_with("TOY shout"))
        lumo::HostSetClipboardText(std::u16string(40000, u'A'));
    BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const uint8_t pixel[4] = {0x30, 0x20, 0x10, 0};
    *info = Block(&header, sizeof header);
    *bits = Block(pixel, sizeof pixel);
    return ResultOk;
}
