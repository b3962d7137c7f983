/*
 * Checks that both readers return the exact bytes of a file, or a result that tests false, on
 * files made in a folder that is removed after the test.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/tests/scratch_folder.h"

namespace lumo {
namespace {

std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

TEST(ReadWholeFile, RegularFilesOnly)
{
    ScratchFolder folder;
    // The explicit length of 5 keeps the zero byte; the literal alone would end after "ab".
    const std::string file = folder.Write("picture.bin", std::string("ab\0cd", 5));
    const std::string empty = folder.Write("empty.bin", "");
    ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);

    EXPECT_EQ(ReadWholeFile(file), Bytes(std::string("ab\0cd", 5)));
    // An empty file is a success with no bytes, distinct from the refusals below.
    EXPECT_EQ(ReadWholeFile(empty), std::vector<uint8_t>{});
    // A pipe would block the reader and a folder has no bytes: neither is read.
    for (const std::string& refused : {folder.File("missing"), folder.Path().string(), folder.File("pipe")})
        EXPECT_FALSE(ReadWholeFile(refused)) << refused;
}

TEST(ReadFileHead, StopsAtTheLimitOrTheEnd)
{
    ScratchFolder folder;
    const std::string file = folder.Write("head.bin", "0123456789");
    EXPECT_EQ(ReadFileHead(file, 4), Bytes("0123"));
    EXPECT_EQ(ReadFileHead(file, 100), Bytes("0123456789"));
    EXPECT_FALSE(ReadFileHead(folder.File("missing"), 4));
}

} // namespace
} // namespace lumo
