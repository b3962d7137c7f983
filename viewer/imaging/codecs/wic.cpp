// The stand-in for the platform imaging component: the format is told by the first bytes and the
// matching decoder gives frame 0 as straight-alpha BGRA.
#include <cstdio>
#include <memory>

#include "viewer/imaging/codecs/codecs.h"
#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo {
namespace codec {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

} // namespace

std::optional<std::vector<uint8_t>> ReadFileHead(const std::string& path, size_t n)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    std::vector<uint8_t> head(n);
    head.resize(std::fread(head.data(), 1, n, f.get()));
    if (std::ferror(f.get()))
        return std::nullopt;
    return head;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (std::fread(data.data(), 1, data.size(), f.get()) != data.size())
        return std::nullopt;
    return data;
}

} // namespace codec

std::optional<Bitmap> DecodeWithWic(Bytes bytes)
{
    using namespace codec;
    if (LooksLikeJpeg(bytes))
        return DecodeJpeg(bytes);
    if (LooksLikePng(bytes))
        return DecodePng(bytes);
    if (LooksLikeGif(bytes))
        return DecodeGif(bytes);
    if (LooksLikeBmp(bytes))
        return DecodeBmp(bytes);
    if (LooksLikeTiff(bytes))
        return DecodeTiff(bytes);
    if (LooksLikeJxr(bytes))
        return DecodeJxr(bytes);
    if (LooksLikeIco(bytes))
        return DecodeIco(bytes);
    return std::nullopt;
}

std::optional<Bitmap> DecodeWithWic(const std::string& path)
{
    const auto file = codec::ReadWholeFile(path);
    if (!file)
        return std::nullopt;
    return DecodeWithWic(Bytes(*file));
}

} // namespace lumo
