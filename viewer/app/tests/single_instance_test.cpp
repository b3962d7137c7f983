/*
 * Checks how a path travels from one program instance to another and where their socket lies.
 * ForwardTextFor quotes the path and EncodeForward turns the text into bytes. ForwardReceiver cuts
 * those bytes back into requests, and ForwardedPath strips the quotes. The receiver keeps its
 * state between Feed calls, so the tests send the same stream in different piece sizes. The last
 * two tests use real temporary folders, and the final one also changes environment variables of
 * the process.
 */
#include "viewer/app/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>

#include "viewer/app/viewer_window.h"

namespace lumo {
namespace {

TEST(SingleInstance, ForwardTextKeepsTheBufferLimit)
{
    // No path still gives a text, the empty one; a missing result is kept for paths that are too
    // long.
    EXPECT_EQ(ForwardTextFor(std::nullopt), std::string());
    EXPECT_EQ(ForwardTextFor(std::string("/a b/c.png")), std::string("\"/a b/c.png\""));
    EXPECT_TRUE(ForwardTextFor(std::string(257, 'x')).has_value()); // 259 bytes with the quotes
    EXPECT_FALSE(ForwardTextFor(std::string(258, 'x')).has_value());
}

TEST(SingleInstance, ForwardedPathDropsFirstAndLast)
{
    EXPECT_EQ(ForwardedPath("\"/p/a.png\""), u"/p/a.png");
    // The outer characters are not checked for being quotes, so an unquoted path loses its slash
    // and its final g.
    EXPECT_EQ(ForwardedPath("/p/a.png"), u"p/a.pn");
    EXPECT_EQ(ForwardedPath(""), u"");
    EXPECT_EQ(ForwardedPath("x"), u"");
    EXPECT_EQ(ForwardedPath("\"\""), u"");
}

// Feeds bytes to a single receiver in pieces of the given size and returns the requests from all
// of them. The piece size must not be zero, or the loop would not advance.
std::vector<ForwardReceiver::Request> FeedInPieces(const std::vector<uint8_t>& bytes, size_t piece,
                                                   bool* ok = nullptr)
{
    ForwardReceiver receiver;
    std::vector<ForwardReceiver::Request> out;
    bool good = true;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        // Feed stands before the && so that later pieces are still fed after a failure, while good
        // stays false once any piece has failed.
        good = receiver.Feed(bytes.data() + at, std::min(piece, bytes.size() - at), out) && good;
    }
    if (ok != nullptr) {
        *ok = good;
    }
    return out;
}

TEST(SingleInstance, ReceiverReadsRequestsInAnySplit)
{
    const std::vector<uint8_t> wire = EncodeForward("\"/p/a.png\"");
    // Five bytes is exactly the tag plus the length field, so that split falls between header and
    // text.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, wire.size()}) {
        const auto requests = FeedInPieces(wire, piece);
        ASSERT_EQ(requests.size(), 2u) << piece;
        EXPECT_FALSE(requests[0].open);
        EXPECT_EQ(requests[0].text, "\"/p/a.png\"");
        EXPECT_TRUE(requests[1].open);
    }
}

TEST(SingleInstance, ReceiverNeverStoresMoreThanTheBuffer)
{
    // A client that claims 4 GiB and sends a megabyte: the text stays at 259 bytes.
    std::vector<uint8_t> wire{'C', 0xFF, 0xFF, 0xFF, 0xFF};
    wire.insert(wire.end(), 1 << 20, 'y');
    bool ok = false;
    const auto requests = FeedInPieces(wire, 4096, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(requests.empty()); // still waiting for the rest

    // The length is little-endian: 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
    std::vector<uint8_t> exact{'C', 0x10, 0x27, 0, 0}; // 10000 bytes
    exact.insert(exact.end(), 10000, 'z');
    exact.push_back('O');
    const auto done = FeedInPieces(exact, 333);
    ASSERT_EQ(done.size(), 2u);
    // The bytes past 259 are dropped but still consumed; otherwise the next z would be read as a
    // tag and the closing O would be lost.
    EXPECT_EQ(done[0].text, std::string(259, 'z'));
    EXPECT_TRUE(done[1].open);

    // Text ends at its terminator; what follows inside the block is ignored.
    std::vector<uint8_t> nul{'C', 6, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 0};
    const auto cut = FeedInPieces(nul, 3);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].text, "ab");
}

TEST(SingleInstance, ReceiverDropsGarbage)
{
    bool ok = true;
    // The first O is delivered, X makes Feed fail, and the O after it gives no request: a receiver
    // does not recover from a bad tag.
    const auto requests = FeedInPieces({'O', 'X', 'O'}, 1, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].open);
}

TEST(SingleInstance, PrivateFolders)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char base[] = "/tmp/lumo-private-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string folder = std::string(base) + "/Lumo";
    EXPECT_TRUE(EnsurePrivateFolder(folder));
    EXPECT_TRUE(EnsurePrivateFolder(folder)); // existing is fine
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Loosens the mode to show that an existing folder is tightened to 0700 again, not just
    // accepted.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(EnsurePrivateFolder(folder));
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted where the folder should be is refused.
    const std::string link = std::string(base) + "/planted";
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    // The link's target is itself an acceptable folder, so only the link can be the reason for the
    // refusal.
    EXPECT_FALSE(EnsurePrivateFolder(link));
    unlink(link.c_str());
    rmdir(folder.c_str());
    rmdir(base);
}

TEST(SingleInstance, SocketFollowsTheEnvironment)
{
    char base[] = "/tmp/lumo-env-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldRuntime != nullptr ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", base, 1);
    // mkdtemp creates the folder with mode 0700, so it qualifies as it is.
    EXPECT_EQ(InstanceSocketPath(), std::string(base) + "/Lumo64.instance");
    // A runtime folder others can enter is not used.
    chmod(base, 0755);
    setenv("TMPDIR", base, 1);
    EXPECT_EQ(InstanceSocketPath(), std::string(base) + "/Lumo64-run-" + std::to_string(geteuid()) +
                                        "/Lumo64.instance");
    unsetenv("TMPDIR");
    if (oldRuntime != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(base);
}

} // namespace
} // namespace lumo
