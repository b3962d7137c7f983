/*
 * Carries a file path from a second instance to the running one as a small byte protocol. The
 * sending side quotes the path with ForwardTextFor and frames it with EncodeForward; the receiving
 * side passes arriving bytes to ForwardReceiver, which turns them back into copy and open
 * requests. Both sides find each other through InstanceSocketPath, which yields a path only inside
 * a folder that passed the ownership and mode checks.
 */
#include "viewer/app/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumo {

std::optional<std::string> ForwardTextFor(const std::optional<std::string>& fileArgument)
{
    // Empty text means there is no file to open, while nullopt means the path does not fit;
    // callers must keep the two apart.
    if (!fileArgument) {
        return std::string();
    }
    std::string text = "\"" + *fileArgument + "\"";
    // The extra 1 is the terminator. With the two quotes, a path of up to 257 bytes fits the
    // 260-byte buffer.
    if (text.size() + 1 > kForwardBufferSize) {
        return std::nullopt;
    }
    return text;
}

// The length counts the terminator and goes out lowest byte first on any machine. Empty text gives
// 'C', 1, 0, 0, 0, then the zero byte and 'O'.
std::vector<uint8_t> EncodeForward(const std::string& text)
{
    std::vector<uint8_t> bytes;
    const uint32_t length = static_cast<uint32_t>(text.size() + 1);
    bytes.push_back('C');
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    bytes.push_back('O');
    return bytes;
}

// Progress lives in the members, so a request may be split anywhere between calls, even inside its
// length. Requests are appended to `out`, which is not cleared. Broken is final: no branch leaves
// it.
bool ForwardReceiver::Feed(const uint8_t* data, size_t size, std::vector<Request>& out)
{
    size_t at = 0;
    while (at < size && state_ != State::Broken) {
        switch (state_) {
        case State::Kind: {
            const uint8_t kind = data[at++];
            if (kind == 'O') {
                out.push_back({true, {}});
            } else if (kind == 'C') {
                state_ = State::Length;
                lengthHave_ = 0;
            } else {
                state_ = State::Broken;
            }
            break;
        }
        case State::Length:
            lengthBytes_[lengthHave_++] = data[at++];
            if (lengthHave_ == 4) {
                // Widened before shifting, as a top byte of 128 or more would not fit a signed int
                // when shifted by 24.
                remaining_ = uint64_t{lengthBytes_[0]} | uint64_t{lengthBytes_[1]} << 8 |
                             uint64_t{lengthBytes_[2]} << 16 | uint64_t{lengthBytes_[3]} << 24;
                text_.clear();
                terminated_ = false;
                state_ = State::Data;
                // Finished here because no data byte follows; the Data state would hold the
                // request back until another byte arrived.
                if (remaining_ == 0) {
                    out.push_back({false, {}});
                    state_ = State::Kind;
                }
            }
            break;
        case State::Data: {
            // Stops at the end of the request or of this chunk, whichever comes first; bytes left
            // over belong to the next request.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, size - at));
            for (size_t i = 0; i < take; ++i) {
                const char c = static_cast<char>(data[at + i]);
                if (c == '\0') {
                    terminated_ = true;
                }
                // Surplus bytes still count towards `remaining_`, or the reader would take them
                // for the next request's kind.
                if (!terminated_ && text_.size() < kForwardBufferSize - 1) {
                    text_.push_back(c);
                }
            }
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                out.push_back({false, text_});
                text_.clear();
                state_ = State::Kind;
            }
            break;
        }
        case State::Broken:
            break;
        }
    }
    return state_ != State::Broken;
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // Creating first and accepting EEXIST leaves no gap between a test for the folder and its
    // creation. Both outcomes go through the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    // lstat reports a link as a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Unlike EnsurePrivateFolder, this changes nothing: a folder open to group or others is passed
// over, not narrowed.
std::string RuntimeFolder()
{
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.empty() && ::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0) {
        return runtime;
    }
    return {};
}

std::string TmpBase()
{
    std::string base = Environment("TMPDIR");
    if (base.empty()) {
        base = "/tmp";
    }
    return base;
}

} // namespace

std::string InstanceSocketPath()
{
    std::string folder = RuntimeFolder();
    if (folder.empty()) {
        // The user id keeps users apart in a shared folder: id 1000 gets /tmp/Lumo64-run-1000 when
        // TMPDIR is unset.
        folder = TmpBase() + "/Lumo64-run-" + std::to_string(::geteuid());
        if (!EnsurePrivateFolder(folder)) {
            return {};
        }
    }
    return folder + "/Lumo64.instance";
}

} // namespace lumo
