// The window's logic. Opening files: start-up, folders, drop, forwarded files, the Open dialog, close, and
// key sending as the file arrived.
#include "viewer/app/tests/viewer_window_fixture.h"
#include "viewer/app/window_modes.h"
#include "viewer/core/command_ids.h"

namespace lumo {
namespace {

// Drives ViewerWindow through fake ports from start-up to close, and checks both the window's own
// state (list index, title, key sending) and what the fakes recorded (messages, loads, saved
// settings). Files have to be registered and settings changed before the start-up call, which
// reads them. Most tests use the fixture's viewer; those that need a fresh window for each table
// row, or a file manager to send keys to, build their own. Later opens run on the same window, so
// counters such as loads and listings add up within a test.
TEST_F(ViewerWindowTest, StartUpOpensTheFolderAndShowsTheStatus)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/b.png");
    EXPECT_TRUE(session.pluginsLoaded);
    EXPECT_TRUE(session.tempFolder);
    EXPECT_EQ(session.menuLoads, 1);
    EXPECT_EQ(viewer.fileList.index, 1);
    EXPECT_EQ(viewer.fileList.lastIndex, 2);
    EXPECT_EQ(viewer.Title(), u"(2/3)b.png");
    EXPECT_EQ(folder.cwd, u"/pics");
    EXPECT_EQ(win.titles[1], u"FitOut(&A)");
    EXPECT_EQ(win.titles[2], u"100%(&W)");
    EXPECT_EQ(win.titles[3], u"NoRot(&R)");
    EXPECT_EQ(win.itemTexts[cmd::Info], u"1024x768");
    EXPECT_FALSE(win.enabled[cmd::Info]);
    EXPECT_TRUE(win.checks[cmd::FitOut]);
    EXPECT_TRUE(win.checks[cmd::SortName]);
    EXPECT_FALSE(win.checks[cmd::SortExt]);
    EXPECT_EQ(win.rect, (Rect{0, 0, 320, 240})); // the stored rectangle was applied
    EXPECT_EQ(win.icons, IconSet::Normal);
    EXPECT_TRUE(viewer.keySendActive);
    EXPECT_TRUE(viewer.toolTipExists());
    EXPECT_NE(win.toolTip.find(u"/pics/b.png\nPNG image\n1024x768x32bit "), std::u16string::npos);
}

// A missing file and an empty path both end with an empty list and no picture, but only the
// missing file gives a message. The other files in its folder are not listed either: a.png is
// there, yet lastIndex is -1.
TEST_F(ViewerWindowTest, MissingOrEmptyPathLeavesNoFileOpen)
{
    Files({u"a.png"});
    Start(u"/pics/gone.png");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"FILE NOT FOUND\n/pics/gone.png");
    EXPECT_EQ(win.messageIcons[0], MessageIcon::None);
    EXPECT_EQ(win.messageCaptions[0], u"Lumo64");
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
    EXPECT_EQ(viewer.Title(), u"Lumo64");

    // A file is opened first, so that the empty path after it is seen to close something. Without
    // this step lastIndex would be -1 already and the check would prove nothing.
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    EXPECT_EQ(viewer.fileList.lastIndex, 0);
    viewer.OpenFile(OpenTrigger::Forwarded, u"");
    EXPECT_EQ(win.messages.size(), 1u); // an empty path says nothing
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
    EXPECT_FALSE(picture.HasPicture());
}

// A folder given instead of a file opens the entry that sorts first, whichever way it arrived. The
// names are inserted out of order, so b.png must not win by being first in.
TEST_F(ViewerWindowTest, FolderOpensAtItsFirstFileInTheSortOrder)
{
    const struct {
        bool descending;
        OpenTrigger trigger;
        const char16_t* title;
    } kCases[] = {
        {false, OpenTrigger::StartUp, u"(1/3)a.png"},
        {true, OpenTrigger::StartUp, u"(1/3)c.png"},
        {false, OpenTrigger::Drop, u"(1/3)a.png"},
        {false, OpenTrigger::Forwarded, u"(1/3)a.png"},
    };
    for (const auto& c : kCases) {
        FakeWindow w;
        FakeFolder f;
        FakePicture p;
        FakeSession s;
        s.initial.English = true;
        s.initial.SortDescending = c.descending;
        for (const char16_t* name : {u"b.png", u"a.png", u"c.png"}) {
            f.files.insert(std::u16string(u"/pics/") + name);
        }
        ViewerWindow v{{w, w, f, p, s, nullptr, nullptr}};
        // The drop and forwarded rows start with an empty path, which leaves the list empty and
        // shows no message. The folder opened next is then the only source of the title and of the
        // list.
        v.StartUp(c.trigger == OpenTrigger::StartUp ? u"/pics" : u"");
        if (c.trigger != OpenTrigger::StartUp) {
            v.OpenFile(c.trigger, u"/pics");
        }
        EXPECT_EQ(v.Title(), c.title) << c.descending;
        EXPECT_EQ(v.fileList.index, 0);
        EXPECT_EQ(v.fileList.lastIndex, 2);
        EXPECT_EQ(f.cwd, u"/pics");
        EXPECT_TRUE(p.HasPicture());
        EXPECT_TRUE(w.messages.empty());
        v.OnCommand(cmd::Next); // the folder's list, not a list of one
        EXPECT_EQ(v.fileList.index, 1);
    }
}

TEST_F(ViewerWindowTest, FolderWhoseFirstFileIsNoPictureOrThatIsEmpty)
{
    Files({u"a.txt", u"b.png"});
    // A file marked broken stays in the list but gives no picture. Opening the folder does not
    // skip ahead to b.png: index 0 stays current until Next is sent.
    picture.broken.insert(u"/pics/a.txt");
    Start(u"/pics");
    EXPECT_EQ(viewer.fileList.index, 0);
    EXPECT_EQ(viewer.fileList.lastIndex, 1);
    EXPECT_FALSE(picture.HasPicture()); // the unsupported status, as for that file opened alone
    EXPECT_TRUE(win.messages.empty());
    viewer.OnCommand(cmd::Next);
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");

    // The folder exists but has no files in it, so it ends like a path that is not there. The list
    // of two from the first half has to be gone afterwards.
    folder.folders.insert(u"/empty");
    viewer.OpenFile(OpenTrigger::Drop, u"/empty");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"FILE NOT FOUND\n/empty");
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
    EXPECT_EQ(viewer.Title(), u"Lumo64");
    EXPECT_FALSE(picture.HasPicture());
}

TEST_F(ViewerWindowTest, JapaneseNotFoundMessage)
{
    // Overrides the English setting made in SetUp, and has to come before Start for the message to
    // be in Japanese.
    session.initial.English = false;
    Start(u"/x/none.jpg");
    ASSERT_EQ(win.messages.size(), 1u);
    EXPECT_EQ(win.messages[0], u"ファイルが見つかりません。\n/x/none.jpg");
}

// When the first file has no picture, start-up stops before it creates the tool tip, while key
// sending stays on. A later open that succeeds does not make up for it: b.png gets its title but
// still no tool tip.
TEST_F(ViewerWindowTest, UnshowableFileAtStartUpEndsTheSequenceEarly)
{
    Files({u"a.png", u"b.png"});
    picture.broken.insert(u"/pics/a.png");
    Start(u"/pics/a.png");
    EXPECT_FALSE(viewer.toolTipExists());
    EXPECT_TRUE(viewer.keySendActive);
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/b.png");
    EXPECT_FALSE(viewer.toolTipExists());
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");
}

// A picture still decoding elsewhere: the open goes as far as it can without it (list, window
// mode), the window is painted meanwhile, and the rest follows in the same order when it arrives.
TEST_F(ViewerWindowTest, AnOpenWaitsForItsPictureOffTheWindowThread)
{
    Files({u"a.png", u"b.png", u"c.png"});
    picture.decodesElsewhere = true;
    // Called directly instead of through Start, so no activation follows and what is checked next
    // comes from the open alone.
    viewer.StartUp(u"/pics/b.png");
    EXPECT_EQ(picture.loads, 0);
    EXPECT_EQ(picture.openedLater, (std::vector<std::u16string>{u"/pics/b.png"}));
    EXPECT_EQ(viewer.Title(), u"(2/3)b.png");
    EXPECT_EQ(win.rect, (Rect{0, 0, 320, 240}));
    EXPECT_GT(win.invalidations, 0);
    EXPECT_FALSE(viewer.toolTipExists());
    EXPECT_TRUE(win.itemTexts[cmd::Info].empty());

    // Nothing has been added to the decoded set yet, so the waiting open must check for its own
    // picture and not take the call itself as the sign that it is ready.
    viewer.OnPictureDecoded(); // another picture's news
    EXPECT_EQ(picture.loads, 0);
    picture.decoded.insert(u"/pics/b.png");
    // The news comes while a menu is open. The load is held back, not dropped: OnMenuClosed
    // carries it out with no second call to OnPictureDecoded.
    viewer.OnMenuOpened();
    viewer.OnPictureDecoded();
    EXPECT_EQ(picture.loads, 0); // not under an open menu
    viewer.OnMenuClosed();
    EXPECT_EQ(picture.loads, 1);
    EXPECT_EQ(picture.lastPath, u"/pics/b.png");
    EXPECT_EQ(win.itemTexts[cmd::Info], u"1024x768");
    EXPECT_TRUE(viewer.toolTipExists());
    EXPECT_EQ(win.icons, IconSet::Normal);

    // A new open gives up the one waiting; a step leaves it behind, as if it had failed to open,
    // and goes on from it.
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    // Replaces the open waiting for a.png, and c.png is not decoded either, so the load count
    // stays at 1. The list already stands at index 2, which is where Prev steps from.
    viewer.OnDrop({u"/pics/c.png"});
    EXPECT_EQ(picture.loads, 1);
    // From index 2 to index 1. The picture of b.png was decoded earlier in the test, so this step
    // loads at once and needs no further news.
    viewer.OnCommand(cmd::Prev);
    ASSERT_EQ(picture.loads, 2);
    EXPECT_EQ(picture.lastPath, u"/pics/b.png"); // c.png was never loaded
    EXPECT_EQ(viewer.fileList.index, 1);

    // Any other command carries the open out first, waiting here.
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/a.png");
    // No news has come for a.png, yet the count goes from 2 to 3, because a zoom needs the picture
    // it works on and so finishes the load itself.
    viewer.OnCommand(cmd::ZoomUp);
    ASSERT_EQ(picture.loads, 3);
    EXPECT_EQ(picture.lastPath, u"/pics/a.png");

    // Closing never waits for the picture.
    viewer.OpenFile(OpenTrigger::Drop, u"/pics/c.png");
    viewer.OnCommand(cmd::Exit);
    EXPECT_TRUE(viewer.closed());
    EXPECT_EQ(picture.loads, 3);
}

// The last entry in the sort order is dropped first, so index 2 can only come from the first path
// given. The two listings are one for start-up and one for the drop: the other dropped paths cause
// no further reading of the folder.
TEST_F(ViewerWindowTest, DropOpensTheFirstFileOnly)
{
    Files({u"a.png", u"b.png", u"c.png"});
    Start(u"/pics/a.png");
    viewer.OnDrop({u"/pics/c.png", u"/pics/b.png", u"/pics/a.png"});
    EXPECT_EQ(viewer.fileList.index, 2);
    EXPECT_EQ(folder.listings, 2);
}

TEST_F(ViewerWindowTest, ForwardedTextLosesItsQuotes)
{
    Files({u"a.png", u"b.png"});
    Start(u"/pics/a.png");
    viewer.OnForwarded("\"/pics/b.png\"");
    EXPECT_EQ(viewer.Title(), u"(2/2)b.png");
    EXPECT_EQ(win.focusRequests, 1);
    // The text is cut without looking at it: /pics/b.png becomes pics/b.pn, which is not found,
    // and the file open before is closed.
    viewer.OnForwarded("/pics/b.png"); // unquoted: first and last characters go
    ASSERT_FALSE(win.messages.empty());
    EXPECT_EQ(win.messages.back(), u"FILE NOT FOUND\npics/b.pn");
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
    const size_t shown = win.messages.size();
    // An empty text becomes an empty path, so the message count must not grow and no file is open.
    viewer.OnForwarded("");
    EXPECT_EQ(win.messages.size(), shown);
    EXPECT_EQ(viewer.fileList.lastIndex, -1);
}

TEST_F(ViewerWindowTest, CloseWritesTheSettingsUnlessAltF4)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    // Set on the fake directly, with no OnMove or OnSize after it, so the close itself has to read
    // the rectangle from the window before it saves.
    win.rect = {11, 22, 640, 480};
    viewer.OnClose(false);
    ASSERT_EQ(session.saved.size(), 1u);
    EXPECT_EQ(session.saved[0].WindowLeft, 11);
    EXPECT_EQ(session.saved[0].WindowHeight, 480);
    EXPECT_EQ(session.unloads, 1);
    EXPECT_FALSE(session.tempFolder);
    EXPECT_TRUE(win.destroyed);
    viewer.OnClose(false); // once only
    EXPECT_EQ(session.saved.size(), 1u);
}

// Alt+F4 leaves out only the saving: the plug-ins are still unloaded and the timers stopped. Debug
// is a separate switch that keeps the temporary folder.
TEST_F(ViewerWindowTest, AltF4AndDebugClose)
{
    Files({u"a.png"});
    session.initial.Debug = true;
    Start(u"/pics/a.png");
    // Starts the slide show, so that the close is tested with one running and the check for an
    // empty timer list has something to prove.
    viewer.OnCommand(cmd::SlideShow);
    viewer.OnClose(true);
    EXPECT_TRUE(session.saved.empty());
    EXPECT_TRUE(session.tempFolder); // Debug keeps it
    EXPECT_EQ(session.unloads, 1);
    EXPECT_TRUE(win.timers.empty());
}

TEST_F(ViewerWindowTest, ExitCommandCloses)
{
    Files({u"a.png"});
    Start(u"/pics/a.png");
    picture.animationRunning = true;
    viewer.OnCommand(cmd::Exit);
    EXPECT_FALSE(picture.animationRunning);
    EXPECT_TRUE(viewer.closed());
    EXPECT_EQ(session.saved.size(), 1u);
}

// Each row opens one file in one way and gives the key sending expected. Without AssociatedIcon a
// drop or a forwarded file follows filerFound, the Open dialog turns keys off, and start-up keeps
// them on without a file manager found, but not with a missing file or with all key codes 0.
TEST_F(ViewerWindowTest, KeySendingFollowsHowTheFileArrived)
{
    const struct {
        OpenTrigger trigger;
        bool associatedIcon;
        bool filerFound;
        bool exists;
        bool noFilerKeys;
        bool keySend;
    } cases[] = {
        {OpenTrigger::StartUp, false, false, true, false, true},
        {OpenTrigger::StartUp, false, true, true, true, false}, // all four key codes 0
        {OpenTrigger::StartUp, false, true, false, false, false},
        {OpenTrigger::Drop, false, true, true, false, true},
        {OpenTrigger::Drop, false, false, true, false, false},
        {OpenTrigger::Forwarded, false, true, true, false, true},
        {OpenTrigger::Forwarded, false, false, true, false, false},
        {OpenTrigger::OpenDialog, false, true, true, false, false},
        {OpenTrigger::StartUp, true, false, true, true, true},
        {OpenTrigger::Drop, true, false, true, false, true},
        {OpenTrigger::Forwarded, true, true, true, false, false},
        {OpenTrigger::Forwarded, true, true, false, false, true}, // missing: the left column
    };
    Files({u"a.png", u"b.png"});
    for (const auto& c : cases) {
        FakeWindow window;
        FakeFiler filer;
        FakeSession start;
        start.initial.AssociatedIcon = c.associatedIcon;
        if (c.noFilerKeys) {
            start.initial.FilerNext = {};
            start.initial.FilerPrev = {};
        }
        // Window, file manager and session are new for each row, so their counters start at zero;
        // folder and picture are shared. The window is passed twice because the fake serves as
        // both the window and the desktop port.
        ViewerWindow w{{window, window, folder, picture, start, &filer, &ops}};
        const std::u16string path = c.exists ? u"/pics/a.png" : u"/pics/none.png";
        if (c.trigger == OpenTrigger::StartUp) {
            filer.found = c.filerFound;
            w.StartUp(path);
        } else {
            w.StartUp(u"/pics/a.png");
            // Set only after start-up, so that the row's value applies to the second open, the one
            // under test.
            filer.found = c.filerFound;
            window.openAnswer = path;
            if (c.trigger == OpenTrigger::Drop) {
                w.OnDrop({path});
                EXPECT_EQ(window.focusRequests, 1);
            } else if (c.trigger == OpenTrigger::Forwarded) {
                w.OnForwarded("\"" + NativePath(path) + "\"");
            } else {
                w.OnOpenDialog();
                EXPECT_EQ(filer.clears, 1);
            }
        }
        // The row number is the distance of c from the start of the table, so the loop has to bind
        // by reference: a copy would not lie inside the array.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(w.keySendActive, c.keySend) << row;
        // Start-up captures once; a drop or a forwarded file once more; the Open dialog never.
        const bool captures = c.trigger == OpenTrigger::Drop || c.trigger == OpenTrigger::Forwarded;
        EXPECT_EQ(filer.captures, captures ? 2 : 1) << row;
        // Nine of the twelve rows are compared. With AssociatedIcon and an existing file the icon
        // is not expected to follow key sending, so those three are left out.
        if (!c.associatedIcon || !c.exists) {
            EXPECT_EQ(window.icons, c.keySend ? IconSet::Normal : IconSet::Crossed) << row;
        }
    }
}

TEST_F(ViewerWindowTest, StepsSendKeysWhileKeySendingIsOn)
{
    FakeFiler filer;
    // The fixture's viewer has no file manager port, so this test builds a window with one, on the
    // same fakes.
    ViewerWindow w{{win, win, folder, picture, session, &filer, &ops}};
    Files({u"a.png", u"b.png", u"c.png"});
    picture.broken.insert(u"/pics/b.png");
    w.StartUp(u"/pics/a.png");
    w.OnActivate(true, false);
    w.OnCommand(cmd::Next); // a file without a picture still moves the file manager
    w.OnCommand(cmd::Next);
    w.OnCommand(cmd::Next); // the last file: no step
    w.OnCommand(cmd::Prev);
    w.OnCommand(cmd::Reload);
    // Two steps forward and one back, true meaning forward. The Next at the last file and the
    // Reload do not move in the list, so they send nothing.
    EXPECT_EQ(filer.sent, (std::vector<bool>{true, true, false}));
    folder.changed = true;
    w.OnActivate(true, false);
    // The list stands at b.png, so there is a file to step back to. The count stays at 3 because
    // activation found the folder changed and stopped key sending, not because the list ended.
    w.OnCommand(cmd::Prev);
    EXPECT_EQ(filer.sent.size(), 3u);
    w.OnClose(true);
    // The file manager gets the focus on closing, even though key sending was stopped before.
    EXPECT_EQ(filer.focuses, 1);
}

} // namespace
} // namespace lumo
