// Handing a file over to the instance that already runs. A second instance sends the same
// 8-bit text the original hand-over carried, then the open request, over a per-user local socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Room of the receiving side's buffer, terminator included.
inline constexpr size_t kForwardBufferSize = 260;

// The hand-over text for the file a second instance was started with: the path in double quotes,
// or the empty text without one. Nothing when it does not fit the receiver's buffer; such an
// instance then opens the file itself rather than hand over a path that would be cut short.
std::optional<std::string> ForwardTextFor(const std::optional<std::string>& fileArgument);

// Wire form: 'C', 32-bit little-endian length, that many bytes (the text and its terminator);
// then 'O' (open).
std::vector<uint8_t> EncodeForward(const std::string& text);

// Reads the requests of one client as its bytes arrive, in any split. A copy request keeps at most
// 259 bytes up to the first terminator; longer data is read and dropped, never stored, so a
// client of any length cannot make the receiver hold more than the buffer.
class ForwardReceiver {
  public:
    struct Request {
        bool open = false; // false: copy data carrying `text`
        std::string text;
    };
    // False once the client sent something that is not a request; it is then to be dropped.
    bool Feed(const uint8_t* data, size_t size, std::vector<Request>& out);

  private:
    enum class State { Kind, Length, Data, Broken };
    State state_ = State::Kind;
    uint8_t lengthBytes_[4] = {};
    size_t lengthHave_ = 0;
    uint64_t remaining_ = 0;
    std::string text_;
    bool terminated_ = false;
};

// A folder only this user can use: created with mode 0700, or, when it exists, accepted only as a
// real folder (not a link) owned by this user, its mode then narrowed to 0700. False otherwise.
bool EnsurePrivateFolder(const std::string& path);

// Where the per-user socket lives: $XDG_RUNTIME_DIR when that is a private folder, else a private
// folder in $TMPDIR or /tmp named after the user id. Empty when none can be had.
std::string InstanceSocketPath();

} // namespace lumo
