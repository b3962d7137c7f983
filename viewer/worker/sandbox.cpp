#include "viewer/worker/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/prctl.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "platform/unique_fd.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/worker/protocol.h"

namespace lumo::worker {
namespace {

// ---- Landlock ----------------------------------------------------------------------------------
// The rights of each ABI; a kernel's older headers lack the later ones, so they are spelled here.
constexpr uint64_t kFsAbi1 = (1ull << 13) - 1; // execute .. make_sym
constexpr uint64_t kFsRefer = 1ull << 13;      // ABI 2
constexpr uint64_t kFsTruncate = 1ull << 14;   // ABI 3
constexpr uint64_t kFsIoctlDev = 1ull << 15;   // ABI 5
constexpr uint64_t kNetBindConnectTcp = 3;     // ABI 4
constexpr uint64_t kScopeUnixAndSignal = 3;    // ABI 6: abstract sockets, signals
constexpr uint64_t kReadFile = 1ull << 2, kReadDir = 1ull << 3, kWriteFile = 1ull << 1;
constexpr uint64_t kRemoveDir = 1ull << 4, kRemoveFile = 1ull << 5, kMakeDir = 1ull << 7,
                   kMakeReg = 1ull << 8;
// Rights that mean something on a file (the rest are rights on a folder's entries).
constexpr uint64_t kFileRights = 1ull | kWriteFile | kReadFile | kFsTruncate | kFsIoctlDev;

// The ruleset's attributes as the newest ABI knows them; older kernels get a shorter prefix.
struct RulesetAttr {
    uint64_t handledFs;
    uint64_t handledNet;
    uint64_t scoped;
};

uint64_t HandledFs(int abi)
{
    uint64_t rights = kFsAbi1;
    if (abi >= 2)
        rights |= kFsRefer;
    if (abi >= 3)
        rights |= kFsTruncate;
    if (abi >= 5)
        rights |= kFsIoctlDev;
    return rights;
}

void AddPathRule(int ruleset, const std::string& path, uint64_t rights, uint64_t handled)
{
    const UniqueFd where(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (!where || ::fstat(where.get(), &st) != 0)
        return; // a folder that is not there needs no rule
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights & handled & (S_ISDIR(st.st_mode) ? ~0ull : kFileRights);
    rule.parent_fd = where.get();
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
}

// The ABI applied, or 0 when the kernel has no Landlock.
int ApplyLandlock(const SandboxPlan& plan)
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return 0;
    RulesetAttr attr{HandledFs(static_cast<int>(abi)), abi >= 4 ? kNetBindConnectTcp : 0,
                     abi >= 6 ? kScopeUnixAndSignal : 0};
    const size_t size = abi >= 6   ? sizeof attr
                        : abi >= 4 ? offsetof(RulesetAttr, scoped)
                                   : offsetof(RulesetAttr, handledNet);
    const UniqueFd ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0)));
    if (!ruleset)
        return 0;
    const uint64_t read = kReadFile | kReadDir;
    const uint64_t write =
        read | kWriteFile | kRemoveDir | kRemoveFile | kMakeDir | kMakeReg | kFsTruncate | kFsRefer;
    for (const std::string& folder : SystemReadFolders())
        AddPathRule(ruleset.get(), folder, read, attr.handledFs);
    for (const std::string& folder : plan.readFolders)
        AddPathRule(ruleset.get(), folder, read, attr.handledFs);
    for (const std::string& folder : plan.writeFolders)
        AddPathRule(ruleset.get(), folder, write, attr.handledFs);
    // /dev/null is opened for reading and writing by libraries that discard output.
    AddPathRule(ruleset.get(), "/dev/null", read | kWriteFile, attr.handledFs);
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        return 0;
    return static_cast<int>(abi);
}

// ---- seccomp -----------------------------------------------------------------------------------

// Allowed as they are: the calls the decoders, the plug-ins, the C library and the sanitizers
// were seen to make under the filter (every format of the corpora, the font plug-ins with their
// colour fonts), plus the few a failure path takes (abort's message, a sleep a signal cut short).
constexpr const char* kAllowed[] = {
    // files: Landlock decides which may be opened, read or written
    "read",
    "readv",
    "write",
    "writev",
    "pread64",
    "lseek",
    "close",
    "fstat",
    "newfstatat",
    "statx",
    "statfs",
    "fstatfs",
    "open",
    "openat",
    "access",
    // the C library's realpath asks it of the folder before each ".." (a plug-in folder named
    // from the program's own, bin/../lib/lumo, when installed)
    "faccessat2",
    "readlink",
    "getdents64",
    "getcwd",
    "fcntl",
    "fadvise64",
    // archive members into the temporary folder; the pixels into a memfd
    "mkdir",
    "unlink",
    "ftruncate",
    "memfd_create",
    // memory
    "mmap",
    "munmap",
    "mprotect",
    "mremap",
    "brk",
    "madvise",
    // the decoders' threads: waiting, yielding, sizing their pools
    "futex",
    "set_robust_list",
    "rseq",
    "exit",
    "exit_group",
    "sched_yield",
    "sched_getaffinity",
    "nanosleep",
    "clock_nanosleep",
    "restart_syscall",
    "getpid",
    "gettid",
    // signals within the worker (the sanitizers' alternate stacks included)
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigaltstack",
    // time, randomness, the user's id (fontconfig's cache names), memory size (the C library)
    "clock_gettime",
    "clock_getres",
    "gettimeofday",
    "getrandom",
    "getuid",
    "sysinfo",
    // AddressSanitizer probes whether memory is readable through a pipe
    "pipe2",
};

// One argument's test, every field named (the library's macros leave the second datum out).
scmp_arg_cmp Arg(unsigned argument, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
    return scmp_arg_cmp{argument, op, a, b};
}

void Allow(scmp_filter_ctx filter, const char* name)
{
    const int number = seccomp_syscall_resolve_name(name);
    if (number != __NR_SCMP_ERROR)
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, number, 0);
}

bool ApplySeccomp(uint32_t defaultAction)
{
    scmp_filter_ctx filter = seccomp_init(defaultAction);
    if (filter == nullptr)
        return false;
    for (const char* name : kAllowed)
        Allow(filter, name);
    const auto self = static_cast<scmp_datum_t>(::getpid());
    int faults = 0;
    auto rule = [&](uint32_t action, int number, std::initializer_list<scmp_arg_cmp> args) {
        faults += seccomp_rule_add_array(filter, action, number, static_cast<unsigned>(args.size()),
                                         args.begin()) != 0;
    };
    // Threads, never processes: the libraries start threads of their own.
    rule(SCMP_ACT_ALLOW, SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    // clone3 takes its flags in memory a filter cannot read; refused as unknown, the C library
    // falls back to clone.
    rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), {});
    // libnuma (which libheif's HEVC encoder links) probes the memory policy when it is loaded,
    // which is after the filter is up; refused as unknown, it takes the machine for one without
    // NUMA, as the decoders need nothing of it.
    for (int number : {SCMP_SYS(get_mempolicy), SCMP_SYS(set_mempolicy)})
        rule(SCMP_ACT_ERRNO(ENOSYS), number, {});
    // Signals to itself only (abort).
    rule(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, self)});
    // The channel is the one socket; asking for another fails (libraries probe for daemons).
    for (int number : {SCMP_SYS(sendmsg), SCMP_SYS(recvmsg)})
        rule(SCMP_ACT_ALLOW, number, {Arg(0, SCMP_CMP_EQ, kChannelFd)});
    for (int number : {SCMP_SYS(socket), SCMP_SYS(socketpair)})
        rule(SCMP_ACT_ERRNO(EACCES), number, {});
    // Reading limits (thread stacks) but not raising them.
    rule(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), {Arg(2, SCMP_CMP_EQ, 0)});
    // Whether standard error is a terminal.
    rule(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), {Arg(1, SCMP_CMP_EQ, TCGETS)});
    // Thread and mapping names.
    for (scmp_datum_t option : {PR_SET_NAME, PR_GET_NAME, 0x53564d41 /* PR_SET_VMA */})
        rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, option)});
    const bool loaded = faults == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return loaded;
}

// ---- limits ------------------------------------------------------------------------------------

bool SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return ::setrlimit(resource, &limit) == 0;
}

bool ApplyLimits()
{
    bool ok = SetLimit(RLIMIT_CORE, 0);
    // fontconfig keeps a few cache files open, a plug-in a few more; far fewer than this.
    ok &= SetLimit(RLIMIT_NOFILE, 256);
#ifndef LUMO_WORKER_ASAN
    // The largest picture's pixels twice (the decoder's and the sealed copy) plus the libraries'
    // working memory.
    constexpr rlim_t kPictureBytes = static_cast<rlim_t>(kMaxBitmapPixels) * 4;
    ok &= SetLimit(RLIMIT_AS, 2 * kPictureBytes + (rlim_t{4} << 30));
#endif
    return ok;
}

void AddIfSet(std::vector<std::string>& folders, const char* variable, const char* below)
{
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/')
        folders.push_back(std::string(base) + below);
}

} // namespace

void CloseInheritedDescriptors()
{
    // Standard output too: whatever a library prints there goes nowhere, not into the viewer's.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (null > STDERR_FILENO)
            ::close(null);
    }
    if (::syscall(SYS_close_range, kChannelFd + 1, ~0u, 0) != 0)
        for (int fd = kChannelFd + 1; fd < 65536; ++fd)
            ::close(fd);
}

std::vector<std::string> SystemReadFolders()
{
    std::vector<std::string> folders = {
        "/usr",
        "/lib",
        "/lib64",
        "/etc/ld.so.cache",
        "/etc/fonts",
        "/var/cache/fontconfig",
        "/etc/localtime",
        // the locale names (a link from /usr/share/locale)
        "/etc/locale.alias",
        // how many processors there are, for the decoders' thread pools
        "/sys/devices/system/cpu",
        "/proc/self",
    };
    AddIfSet(folders, "XDG_DATA_HOME", "/fonts");
    AddIfSet(folders, "XDG_CONFIG_HOME", "/fontconfig");
    AddIfSet(folders, "XDG_CONFIG_HOME", "/lumo");
    AddIfSet(folders, "XDG_CACHE_HOME", "/fontconfig");
    AddIfSet(folders, "HOME", "/.fonts");
    AddIfSet(folders, "HOME", "/.local/share/fonts");
    AddIfSet(folders, "HOME", "/.config/fontconfig");
    AddIfSet(folders, "HOME", "/.config/lumo");
    AddIfSet(folders, "HOME", "/.cache/fontconfig");
    return folders;
}

SandboxResult ApplySandbox(const SandboxPlan& plan)
{
    SandboxResult result;
    if (!ApplyLimits())
        result.missing |= kLimits;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        result.missing |= kNoNewPrivs;
    result.landlockAbi = static_cast<uint32_t>(ApplyLandlock(plan));
    if (result.landlockAbi == 0)
        result.missing |= kLandlock;
    uint32_t action = SCMP_ACT_KILL_PROCESS;
#ifdef LUMO_WORKER_TEST_HOOKS
    // While the list of calls is being found: log what the filter would kill.
    if (std::getenv("LUMO_WORKER_SECCOMP_LOG") != nullptr)
        action = SCMP_ACT_LOG;
#endif
    // Without no_new_privs the kernel refuses the filter (unless the worker had privileges).
    if ((result.missing & kNoNewPrivs) != 0 || !ApplySeccomp(action))
        result.missing |= kSeccomp;
    return result;
}

std::string MissingProtectionsLine(uint32_t missing)
{
    std::string names;
    auto add = [&](uint32_t bit, const char* name) {
        if ((missing & bit) != 0)
            names += (names.empty() ? "" : ", ") + std::string(name);
    };
    add(kNoNewPrivs, "no_new_privs");
    add(kSeccomp, "seccomp");
    add(kLandlock, "Landlock");
    add(kLimits, "resource limits");
    return names.empty() ? names : "lumo-decode: decoding without " + names + " (the kernel refused it)";
}

} // namespace lumo::worker
