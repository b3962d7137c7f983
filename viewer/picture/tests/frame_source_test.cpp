// An animation's frames through a port that opens off the window's thread: the next frame is
// asked for as soon as one comes, and a step takes it from there instead of asking again.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "viewer/picture/frame_source.h"
#include "viewer/picture/picture_opener.h"

namespace lumo {
namespace {

// Answers every open with a 1x1 frame of the index asked for, noting who asked for which.
class FramePort : public DecodePort {
  public:
    struct Call {
        int subIndex;
        std::thread::id thread;
    };
    std::vector<Call> Calls() const
    {
        const std::lock_guard hold(mutex_);
        return calls_;
    }

    AheadRead ReadAhead(const AheadAsk&, const std::atomic<bool>&) const override { return {}; }
    Opened Open(const OpenAsk& ask, PictureCache&, const std::atomic<bool>*) override
    {
        {
            const std::lock_guard hold(mutex_);
            calls_.push_back({ask.subIndex, std::this_thread::get_id()});
        }
        Opened opened;
        opened.picture = Bitmap::Create(1, 1);
        opened.facts.SubIndex = ask.subIndex;
        opened.facts.record.width = 1;
        opened.facts.record.height = 1;
        return opened;
    }
    bool OpensOffThread() const override { return true; }
    std::optional<Bitmap> DecodeWhole(const std::string&) override { return std::nullopt; }
    void ApplyExif(const std::string&, const PictureFacts&, ViewerSettings&) override {}
    bool HasPlugins() const override { return false; }
    bool PluginsNameExtension(const std::string&, const std::string&) const override { return false; }
    void ConfigureColours(bool, std::span<const uint8_t>) override {}

  private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

TEST(PortFrameSource, TheNextFrameIsOnItsWayWhileOneShows)
{
    FramePort port;
    PictureCache cache(1 << 20);
    PictureOpener ahead(port, cache);
    ViewerSettings settings;
    PictureFacts facts;
    OpenAsk ask;
    ask.entry = u"/pics/a.gif";
    PortFrameSource frames(port, cache, ask, settings, facts, &ahead);
    const std::thread::id here = std::this_thread::get_id();

    for (int frame = 1; frame <= 3; ++frame) {
        int subIndex = frame;
        ASSERT_TRUE(frames.LoadFrame(subIndex));
        EXPECT_EQ(subIndex, frame);
    }
    // Frame 4 was asked for after frame 3 came; wait for that ask to be made.
    while (port.Calls().size() < 4)
        std::this_thread::yield();
    const std::vector<FramePort::Call> calls = port.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].subIndex, 1);
    EXPECT_EQ(calls[0].thread, here); // nothing was on its way for the first
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].subIndex, static_cast<int>(i) + 1);
        EXPECT_NE(calls[i].thread, here);
    }

    // A step elsewhere (back) is not what is on its way: it is asked for here.
    int back = 1;
    ASSERT_TRUE(frames.LoadFrame(back));
    const std::vector<FramePort::Call> after = port.Calls();
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(after[4].subIndex, 1);
    EXPECT_EQ(after[4].thread, here);
}

} // namespace
} // namespace lumo
