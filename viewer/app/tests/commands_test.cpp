// The window's logic. Commands: stepping, zoom and rotation, scrolling, switches, sorting, the slide show,
// file operations, animation and sub-item steps.
#include "viewer/app/tests/viewer_window_fixture.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {
namespace {

TEST_F(ViewerWindowTest, NavigationNeverWraps)
{
    struct Case {
        int files;
        int start;
        int command;
        int expected;
    } cases[] = {
        {3, 0, cmd::Next, 1}, {3, 2, cmd::Next, 2}, {3, 0, cmd::Prev, 0},
        {3, 2, cmd::Prev, 1}, {1, 0, cmd::Next, 0}, {1, 0, cmd::Prev, 0},
    };
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (const Case& c : cases) {
        folder.files.clear();
        for (int i = 0; i < c.files; ++i) {
            folder.files.insert(std::u16string(u"/pics/") + names[i]);
        }
        viewer.OpenFile(OpenTrigger::Drop, std::u16string(u"/pics/") + names[c.start]);
        const int loads = picture.loads;
        viewer.OnCommand(c.command);
        EXPECT_EQ(viewer.fileList.index, c.expected) << c.files << " " << c.start << " " << c.command;
        EXPECT_EQ(picture.loads - loads, c.expected != c.start ? 1 : 0);
    }
}

TEST_F(ViewerWindowTest, EveryStepReadsAheadAroundTheNewEntryTheWayItWent)
{
    Files({u"a.png", u"b.png", u"c.png", u"d.png"});
    Start(u"/pics/b.png");
    ASSERT_FALSE(picture.readAheads.empty());
    EXPECT_EQ(picture.readAheads.back(),
              (std::vector<std::u16string>{u"/pics/b.png", u"/pics/c.png", u"/pics/a.png", u"/pics/d.png"}));
    const struct {
        int command;
        std::vector<std::u16string> expected; // the file loaded, then the neighbours wanted
    } steps[] = {
        {cmd::Next, {u"/pics/c.png", u"/pics/d.png", u"/pics/b.png"}},
        {cmd::Prev, {u"/pics/b.png", u"/pics/a.png", u"/pics/c.png"}},
        {cmd::Prev, {u"/pics/a.png", u"/pics/b.png"}},
    };
    for (const auto& step : steps) {
        const size_t asked = picture.readAheads.size();
        const int loads = picture.loads;
        viewer.OnCommand(step.command);
        // Asked once, before the load, so the neighbours decode while the new picture does.
        ASSERT_EQ(picture.readAheads.size(), asked + 1);
        EXPECT_EQ(picture.readAheads.back(), step.expected);
        EXPECT_EQ(picture.loadsAtReadAhead.back(), loads);
        EXPECT_EQ(picture.loads, loads + 1);
        EXPECT_EQ(picture.lastPath, step.expected.front());
    }
}

// A member or page not there yet is waited for off this thread, as a step to another file is:
// the window keeps what it shows, steps on or closes meanwhile, and carries the step out once the
// news says its picture is there.
TEST_F(ViewerWindowTest, MemberStepsWaitForTheirPicturesOffTheWindowThread)
{
    ViewerWindow w{{win, win, folder, picture, session, nullptr, &ops}};
    Files({u"a.zip", u"b.png"});
    w.StartUp(u"/pics/a.zip");
    picture.decodesElsewhere = true;
    const int steps = picture.subSteps;

    w.OnCommand(cmd::ArcNext);
    EXPECT_EQ(picture.subSteps, steps);
    EXPECT_EQ(picture.steppedLater, (std::vector<int>{1}));
    w.OnPictureDecoded(); // not there yet
    EXPECT_EQ(picture.subSteps, steps);
    picture.stepReady = true;
    w.OnPictureDecoded();
    EXPECT_EQ(picture.subSteps, steps + 1);
    EXPECT_EQ(picture.subIndex, 1);

    // A step pressed while one waits leaves it behind and is asked for in its place.
    picture.stepReady = false;
    w.OnCommand(cmd::ArcNext);
    w.OnCommand(cmd::ArcPrev);
    EXPECT_EQ(picture.steppedLater, (std::vector<int>{1, 1, -1}));
    EXPECT_EQ(picture.subSteps, steps + 1);
    // Closing never waits for it.
    w.OnCommand(cmd::Exit);
    EXPECT_TRUE(w.closed());
    EXPECT_EQ(picture.subSteps, steps + 1);
}

// Keys faster than decoding: the window keeps what it shows, names the entry coming, and shows
// pictures as they arrive, the last key's target last, one load for each picture shown.
TEST_F(ViewerWindowTest, StepsWaitingForTheirPicturesFollowTheLastKey)
{
    FakeFiler filer;
    ViewerWindow w{{win, win, folder, picture, session, &filer, &ops}};
    Files({u"a.png", u"b.png", u"c.png", u"d.png", u"e.png"});
    w.StartUp(u"/pics/a.png");
    w.OnActivate(true, false);
    picture.decodesElsewhere = true;
    const int loads = picture.loads;

    for (int i = 0; i < 3; ++i) {
        w.OnCommand(cmd::Next);
    }
    w.OnCommand(cmd::Prev);
    EXPECT_EQ(picture.openedLater,
              (std::vector<std::u16string>{u"/pics/b.png", u"/pics/c.png", u"/pics/d.png", u"/pics/c.png"}));
    EXPECT_EQ(w.fileList.index, 0);
    EXPECT_EQ(picture.loads, loads);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");
    EXPECT_TRUE(filer.sent.empty());
    EXPECT_EQ(w.openingIndex(), 2);
    EXPECT_EQ(w.Title(), u"(3/5)c.png");

    w.OnPictureDecoded(); // news of a picture nobody waits for: nothing moves
    EXPECT_EQ(w.fileList.index, 0);
    // The first picture on the way arrives: it is shown while the target is still decoded.
    picture.decoded = {u"/pics/b.png", u"/pics/d.png"};
    w.OnPictureDecoded();
    EXPECT_EQ(w.fileList.index, 1);
    EXPECT_EQ(picture.lastPath, u"/pics/b.png");
    EXPECT_EQ(w.openingIndex(), 2);
    EXPECT_EQ(picture.openedLater.back(), u"/pics/c.png");
    EXPECT_EQ(w.Title(), u"(3/5)c.png");
    picture.decoded.insert(u"/pics/c.png");
    w.OnPictureDecoded();
    EXPECT_EQ(w.fileList.index, 2);
    EXPECT_EQ(picture.lastPath, u"/pics/c.png");
    EXPECT_EQ(picture.loads, loads + 2);
    EXPECT_EQ(w.openingIndex(), -1);
    EXPECT_EQ(w.Title(), u"(3/5)c.png");
    EXPECT_TRUE(w.resetScroll);
    // The file manager's selection took every step, one key each.
    EXPECT_EQ(filer.sent, (std::vector<bool>{true, true}));

    // A step back onto the picture shown, or any other command, gives the waiting step up.
    picture.decoded.clear();
    w.OnCommand(cmd::Next);
    w.OnCommand(cmd::Prev);
    EXPECT_EQ(w.openingIndex(), -1);
    w.OnCommand(cmd::Next);
    EXPECT_EQ(w.openingIndex(), 3);
    w.OnCommand(cmd::ZoomUp);
    EXPECT_EQ(w.openingIndex(), -1);
    picture.decoded.insert(u"/pics/d.png");
    w.OnPictureDecoded();
    EXPECT_EQ(w.fileList.index, 2);

    // A picture that comes while a menu is open is shown when the menu closes.
    picture.decoded.clear();
    w.OnCommand(cmd::Next);
    w.OnMenuOpened();
    picture.decoded.insert(u"/pics/d.png");
    w.OnPictureDecoded();
    EXPECT_EQ(w.fileList.index, 2);
    w.OnMenuClosed();
    EXPECT_EQ(w.fileList.index, 3);

    // The slide show keeps its pace: its step waits for its picture where it is.
    picture.decoded.clear();
    w.OnCommand(cmd::SlideShow);
    w.OnTimer(kSlideShowTimer);
    EXPECT_EQ(w.fileList.index, 4);
    EXPECT_EQ(picture.lastPath, u"/pics/e.png");
    EXPECT_EQ(filer.sent.size(), 4u);
}

// New display colours: a picture of its own is decoded again; a page, member or frame keeps its
// place (and its colours until it is next opened).
TEST_F(ViewerWindowTest, DisplayColoursChangedDecodesAgainWhatMayBe)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    const int loads = picture.loads;
    viewer.OnDisplayColoursChanged();
    EXPECT_EQ(picture.forgets, 1);
    EXPECT_EQ(picture.loads, loads + 1);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");
    picture.lastSubIndex = 3;
    viewer.OnDisplayColoursChanged();
    EXPECT_EQ(picture.forgets, 2);
    EXPECT_EQ(picture.loads, loads + 1);
}

TEST_F(ViewerWindowTest, NavigationSetsFontFileAndReportsAPictureChange)
{
    Files({u"a.png", u"b.TTF"});
    Start(u"/pics/a.png");
    EXPECT_FALSE(viewer.settings.FontFile);
    const int rebuilds = picture.rebuilds;
    viewer.OnCommand(cmd::Next);
    EXPECT_TRUE(viewer.settings.FontFile);
    EXPECT_EQ(picture.rebuilds, rebuilds + 1);
    EXPECT_TRUE(viewer.resetScroll);
    viewer.OnPaint({});
    EXPECT_FALSE(viewer.resetScroll);
}

TEST_F(ViewerWindowTest, ZoomAndRotationCommands)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.ZoomPercent = 25;
    viewer.OnCommand(cmd::ZoomDown);
    EXPECT_EQ(viewer.settings.ZoomPercent, 25);
    viewer.settings.ZoomPercent = 4990;
    viewer.OnCommand(cmd::ZoomUp);
    EXPECT_EQ(viewer.settings.ZoomPercent, 4990);
    viewer.OnCommand(cmd::ZoomReset);
    EXPECT_EQ(viewer.settings.ZoomPercent, 100);

    const int right[] = {90, 180, 270, 0};
    for (int expected : right) {
        viewer.settings.Exif = true;
        viewer.OnCommand(cmd::RotateR);
        EXPECT_EQ(viewer.settings.Rotation, expected);
        EXPECT_FALSE(viewer.settings.Exif);
    }
    viewer.OnCommand(cmd::RotateL);
    EXPECT_EQ(viewer.settings.Rotation, 270);
    EXPECT_EQ(win.titles[3], u"L90(&R)");
    viewer.OnCommand(cmd::Exif);
    EXPECT_EQ(viewer.settings.Rotation, 90); // from the file's orientation
    viewer.OnCommand(cmd::Exif);
    EXPECT_EQ(viewer.settings.Rotation, 0);
}

TEST_F(ViewerWindowTest, ZoomCommandKeepsTheViewCentre)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.FitOut = false;
    viewer.vscroll = {true, 800, 200, 300};
    viewer.hscroll = {true, 800, 200, 0};
    viewer.OnCommand(cmd::ZoomUp); // 100 -> 125
    EXPECT_EQ(viewer.vscroll.maximum, 1000);
    EXPECT_EQ(viewer.vscroll.position, static_cast<int>((300 + 100) * 1.25) - 100);
    EXPECT_EQ(viewer.hscroll.position, static_cast<int>(100 * 1.25) - 100);
    viewer.settings.FitOut = true;
    viewer.OnCommand(cmd::ZoomDown);
    EXPECT_EQ(viewer.vscroll.maximum, 0);
    // The range is now smaller than the page, so only the lower bound holds.
    EXPECT_EQ(viewer.vscroll.position, static_cast<int>((400 + 100) * 0.8) - 100);
}

TEST_F(ViewerWindowTest, ScrollCommandsClamp)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.settings.ScrollDot = 10;
    struct Case {
        int command;
        int startV;
        int startH;
        int v;
        int h;
    } cases[] = {
        {cmd::ScrollDown, 0, 0, 10, 0},     {cmd::ScrollUp, 5, 0, 0, 0},
        {cmd::PageDown, 0, 0, 200, 0},      {cmd::PageDown, 750, 0, 801, 0},
        {cmd::PageUp, 150, 0, 0, 0},        {cmd::ScrollBottom, 0, 0, 801, 0},
        {cmd::ScrollTop, 400, 0, 0, 0},     {cmd::ScrollRight, 0, 0, 0, 10},
        {cmd::ScrollLeft, 0, 3, 0, 0},      {cmd::PageRight, 0, 0, 0, 300},
        {cmd::PageLeft, 0, 700, 0, 400},    {cmd::ScrollRightmost, 0, 0, 0, 1701},
        {cmd::ScrollLeftmost, 0, 99, 0, 0},
    };
    for (const Case& c : cases) {
        viewer.vscroll = {true, 1000, 200, c.startV};
        viewer.hscroll = {true, 2000, 300, c.startH};
        viewer.OnCommand(c.command);
        EXPECT_EQ(viewer.vscroll.position, c.v) << c.command;
        EXPECT_EQ(viewer.hscroll.position, c.h) << c.command;
    }
    // A page larger than the range: only the lower bound holds.
    viewer.vscroll = {true, 100, 500, 0};
    viewer.OnCommand(cmd::ScrollBottom);
    EXPECT_EQ(viewer.vscroll.position, 0);
}

TEST_F(ViewerWindowTest, SwitchesFlipAndShowInTheMenus)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    struct Case {
        int command;
        bool ViewerSettings::*field;
    } cases[] = {
        {cmd::FitOut, &ViewerSettings::FitOut},     {cmd::FitIn, &ViewerSettings::FitIn},
        {cmd::FitWidth, &ViewerSettings::FitWidth}, {cmd::Linear, &ViewerSettings::Linear},
        {cmd::MaxZoom, &ViewerSettings::MaxTimes},  {cmd::TopMost, &ViewerSettings::AlwaysOnTop},
        {cmd::Bg, &ViewerSettings::BgBmp},
    };
    for (const Case& c : cases) {
        const bool before = viewer.settings.*c.field;
        viewer.OnCommand(c.command);
        EXPECT_NE(viewer.settings.*c.field, before) << c.command;
        EXPECT_EQ(win.checks[c.command], viewer.settings.*c.field) << c.command;
    }
    EXPECT_TRUE(win.frame.topMost);
    // FitOut was switched off, FitIn on, FitWidth on.
    EXPECT_EQ(win.titles[1], u"FitWidth(&A)");
}

TEST_F(ViewerWindowTest, BgAndReloadLoadTheCurrentFileAgain)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    const int loads = picture.loads;
    viewer.OnCommand(cmd::Reload);
    EXPECT_EQ(picture.loads, loads + 1);
    viewer.OnCommand(cmd::Bg);
    EXPECT_EQ(picture.loads, loads + 2);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");
}

// A reload, and the entry that takes a removed file's place, are decoded off the window's thread
// like a step: a reload keeps the picture shown until the new one is there, a removal names the
// next entry over an empty view; the load finishes when the picture arrives.
TEST_F(ViewerWindowTest, ReloadAndTheEntryAfterARemovalWaitForTheirPictures)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/a.png");
    picture.decodesElsewhere = true;
    const int loads = picture.loads;

    viewer.OnCommand(cmd::Reload);
    EXPECT_EQ(picture.loads, loads);
    EXPECT_EQ(picture.openedLater.back(), u"/pics/a.png");
    EXPECT_TRUE(picture.HasPicture());
    picture.decoded.insert(u"/pics/a.png");
    viewer.OnPictureDecoded();
    EXPECT_EQ(picture.loads, loads + 1);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");
    EXPECT_TRUE(picture.HasPicture());

    viewer.OnCommand(cmd::Delete);
    EXPECT_EQ(picture.loads, loads + 1);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(picture.openedLater.back(), u"/pics/b.png");
    EXPECT_EQ(viewer.Title(), u"(1/2)b.png");
    const int rebuilds = picture.rebuilds;
    picture.decoded.insert(u"/pics/b.png");
    viewer.OnPictureDecoded();
    EXPECT_EQ(picture.loads, loads + 2);
    EXPECT_EQ(picture.lastPath, u"/pics/b.png");
    EXPECT_TRUE(picture.HasPicture());
    EXPECT_EQ(picture.rebuilds, rebuilds + 1);

    // Another command before the picture comes finishes the load first, where it is.
    viewer.OnCommand(cmd::Delete);
    EXPECT_FALSE(picture.HasPicture());
    viewer.OnCommand(cmd::ZoomUp);
    EXPECT_EQ(picture.loads, loads + 3);
    EXPECT_EQ(picture.lastPath, u"/pics/c.png");
    EXPECT_TRUE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, SortingKeepsTheCurrentFileAndStopsTheSlideShow)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    ASSERT_TRUE(viewer.settings.SlideShowActive);
    viewer.OnCommand(cmd::SortRev);
    EXPECT_TRUE(viewer.settings.SortDescending);
    EXPECT_EQ(viewer.fileList.index, 2);
    EXPECT_EQ(viewer.Title(), u"(3/3)a.png");
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_FALSE(win.checks[cmd::SlideShow]);
    viewer.OnCommand(cmd::SortSize);
    EXPECT_EQ(viewer.settings.SortMethod, 4);
    EXPECT_TRUE(win.checks[cmd::SortSize]);
    EXPECT_FALSE(win.checks[cmd::SortName]);
    EXPECT_EQ(folder.listings, 1); // sorting does not list the folder again
}

TEST_F(ViewerWindowTest, SlideShowStepsAfterEachPaintAndStopsAtTheEnd)
{
    Files({u"a.png", u"b.png"});
    session.initial.SlideShowInterval = 3;
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    EXPECT_EQ(win.timers[kSlideShowTimer], 3000);
    EXPECT_EQ(win.timers[kKeepAwakeTimer], 59000);
    EXPECT_EQ(win.icons, IconSet::SlideShow);
    EXPECT_TRUE(win.checks[cmd::SlideShow]);
    EXPECT_TRUE(win.inhibited);
    viewer.OnTimer(kKeepAwakeTimer);
    EXPECT_EQ(win.pulses, 1);
    EXPECT_EQ(viewer.fileList.index, 0);

    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileList.index, 1);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_EQ(win.icons, IconSet::Normal);
    EXPECT_FALSE(win.inhibited);
    EXPECT_FALSE(win.checks[cmd::SlideShow]);
}

TEST_F(ViewerWindowTest, SlideShowNeedsTwoFilesAndPausesForMenus)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());

    Files({u"b.png", u"c.png"});
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnPaint({});
    ASSERT_EQ(win.timers.count(kSlideShowTimer), 1u);
    viewer.OnMenuOpened();
    viewer.OnMenuOpened(); // a submenu
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 0u);
    viewer.OnMenuClosed();
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 0u);
    const int starts = win.timerStarts;
    viewer.OnMenuClosed();
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 1u);
    EXPECT_EQ(win.timerStarts, starts + 1);

    // Each new picture restarts the full interval when it is painted, not before.
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileList.index, 1);
    EXPECT_TRUE(viewer.settings.SlideShowActive);
    bool timerDuringPaint = true;
    viewer.OnPaint([&] { timerDuringPaint = win.timers.count(kSlideShowTimer) != 0; });
    EXPECT_FALSE(timerDuringPaint);
    EXPECT_EQ(win.timers.count(kSlideShowTimer), 1u);
}

TEST_F(ViewerWindowTest, CorruptPictureInASlideShowDoesNotStopIt)
{
    Files({u"a.png", u"b.png", u"c.png"});
    picture.broken.insert(u"/pics/b.png");
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileList.index, 1);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_TRUE(viewer.settings.SlideShowActive);
    EXPECT_EQ(win.itemTexts[cmd::Info], u"1024x768"); // menu state not refreshed without a picture
    viewer.OnTimer(kSlideShowTimer);
    EXPECT_EQ(viewer.fileList.index, 2);
    EXPECT_TRUE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, OpenCommandStopsTheSlideShowAndAsks)
{
    Files({u"a.png", u"b.png"});
    folder.files.insert(u"/other/z.png");
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::SlideShow);
    win.openAnswer = u"/other/z.png";
    viewer.moveCopyFolder = u"/somewhere";
    viewer.OnCommand(cmd::Open);
    EXPECT_FALSE(viewer.settings.SlideShowActive);
    EXPECT_TRUE(win.timers.empty());
    EXPECT_EQ(viewer.Title(), u"(1/1)z.png");
    EXPECT_TRUE(viewer.moveCopyFolder.empty());
    EXPECT_FALSE(viewer.keySendActive);
    EXPECT_EQ(win.icons, IconSet::Crossed);
    win.openAnswer.reset();
    viewer.OnCommand(cmd::Open);
    EXPECT_EQ(viewer.Title(), u"(1/1)z.png");
}

TEST_F(ViewerWindowTest, DeletingTheOnlyFileLeavesNoFile)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/b.png");
    viewer.OnCommand(cmd::Delete);
    EXPECT_EQ(viewer.fileList.lastIndex, 0);
    EXPECT_EQ(viewer.Title(), u"(1/1)a.png");
    EXPECT_TRUE(picture.HasPicture());
    viewer.OnCommand(cmd::Delete);
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
    EXPECT_EQ(viewer.record.width, 1);
    EXPECT_EQ(viewer.record.height, 1);
    EXPECT_FALSE(picture.HasPicture());
    EXPECT_EQ(viewer.Title(), u"Lumo64");
    // Nothing open: file commands do nothing.
    viewer.OnCommand(cmd::Copy);
    EXPECT_EQ(ops.copies, 0);
}

TEST_F(ViewerWindowTest, MoveCopyFolderIsPreparedForFileOperations)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.OnCommand(cmd::Copy);
    EXPECT_EQ(viewer.moveCopyFolder, u"/pics");
    EXPECT_EQ(ops.copies, 1);
    viewer.moveCopyFolder = u"/chosen";
    viewer.OnCommand(cmd::SaveImage);
    EXPECT_EQ(viewer.moveCopyFolder, u"/pics"); // MemorizeFolder off
    viewer.settings.MemorizeFolder = true;
    viewer.moveCopyFolder = u"/chosen";
    viewer.OnCommand(cmd::Print);
    viewer.OnCommand(cmd::SaveImage);
    EXPECT_EQ(viewer.moveCopyFolder, u"/chosen");
    EXPECT_EQ(ops.saves, 2);
    EXPECT_EQ(ops.prints, 1);
    viewer.OnCommand(cmd::CopyImage);
    EXPECT_EQ(ops.clipboardCopies, 1);
    EXPECT_EQ(picture.wholeRequests, 4); // each output holds the real pixels, not a reduced decode
}

TEST_F(ViewerWindowTest, OutputsNeverTakeTheReducedPictureInPlaceOfTheFile)
{
    struct Case {
        WholePicture whole;
        const char16_t* message; // none: the output goes ahead
    };
    const Case cases[] = {
        {WholePicture::Ready, nullptr},
        {WholePicture::FileGone, u"File is gone."},
        {WholePicture::FileChanged, u"File was changed, so the whole picture can't be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.whole));
        Files({u"a.jpg", u"b.jpg"});
        Start(u"/pics/a.jpg");
        viewer.settings.English = true;
        picture.whole = c.whole;
        const int saves = ops.saves, prints = ops.prints, copies = ops.clipboardCopies;
        win.messages.clear();
        viewer.OnCommand(cmd::SaveImage);
        viewer.OnCommand(cmd::Print);
        viewer.OnCommand(cmd::CopyImage);
        const int done = c.message == nullptr ? 1 : 0;
        EXPECT_EQ(ops.saves - saves, done);
        EXPECT_EQ(ops.prints - prints, done);
        EXPECT_EQ(ops.clipboardCopies - copies, done);
        if (c.message == nullptr) {
            EXPECT_TRUE(win.messages.empty());
        } else {
            EXPECT_EQ(win.messages, std::vector<std::u16string>(3, c.message));
        }
    }
}

TEST_F(ViewerWindowTest, AnimationStartsByItselfWithAutoAnime)
{
    Files({u"a.gif", u"b.gif"});
    picture.animationReady = true;
    session.initial.AutoAnime = true;
    Start(u"/pics/a.gif");
    EXPECT_TRUE(picture.animationRunning);
    EXPECT_TRUE(win.checks[cmd::GifAnime]);
    viewer.OnCommand(cmd::ArcPrev); // not while it plays
    EXPECT_EQ(picture.subSteps, 0);
    viewer.OnCommand(cmd::GifAnime);
    EXPECT_FALSE(picture.animationRunning);
    viewer.OnCommand(cmd::Next);
    EXPECT_TRUE(picture.animationRunning);
}

TEST_F(ViewerWindowTest, FrameStepsResetScrollAndMenusOnlyWhenThePictureAsksForIt)
{
    Files({u"a.gif"});
    Start(u"/pics/a.gif");
    struct Case {
        int command, param;
        SubItemStep answer;
    } cases[] = {
        {cmd::ArcNext, 1, {false, false}}, // a frame from the timer on an unchanged canvas
        {cmd::ArcNext, 0, {true, true}},   // the canvas grew
        {cmd::ArcNext, 1, {false, true}},  // playback stopped at the loop count
        {cmd::ArcPrev, 0, {true, true}},
    };
    int timerSteps = 0;
    for (const Case& c : cases) {
        picture.stepAnswer = c.answer;
        win.titles.clear();
        if (c.param == 1) { // from the animation clock
            viewer.OnAnimationTick();
        } else {
            viewer.OnCommand(c.command);
        }
        timerSteps += c.param;
        EXPECT_EQ(picture.timerSteps, timerSteps);
        EXPECT_EQ(viewer.resetScroll, c.answer.resetScroll) << c.command;
        EXPECT_EQ(!win.titles.empty(), c.answer.refreshMenu) << c.command; // the status titles
    }
}

TEST_F(ViewerWindowTest, SuperLumoZoomsOrRotatesOnMemberSteps)
{
    Files({u"a.zip"});
    session.initial.SuperLumo = true;
    // No activation: it would seed the generator from the clock, and the fixed seed makes the walk
    // of zooms and turns one known sequence.
    viewer.StartUp(u"/pics/a.zip");
    // One zoom step up or down every time, now and then a quarter turn, never below 25 %.
    const std::vector<std::pair<int, int>> expected = {
        {75, 0},    {50, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},    {25, 0},
        {25, 0},    {50, 0},    {25, 0},    {50, 0},    {75, 0},    {50, 0},    {25, 0},    {25, 0},
        {25, 0},    {50, 0},    {75, 0},    {50, 0},    {75, 0},    {50, 0},    {75, 90},   {100, 90},
        {125, 90},  {150, 90},  {125, 180}, {150, 180}, {175, 180}, {150, 180}, {125, 180}, {150, 180},
        {125, 180}, {100, 180}, {75, 180},  {100, 180}, {125, 180}, {100, 180}, {75, 90},   {50, 90},
    };
    std::vector<std::pair<int, int>> seen; // zoom and rotation after each step
    for (size_t i = 0; i < expected.size(); ++i) {
        viewer.OnCommand(cmd::ArcNext);
        seen.emplace_back(viewer.settings.ZoomPercent, viewer.settings.Rotation);
    }
    EXPECT_EQ(picture.subSteps, static_cast<int>(expected.size()));
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace lumo
