// The window with its real services on Qt's offscreen platform: open a folder, step, zoom, and
// read the title, the menu bar and the painted pixels.
#include <QApplication>
#include <QColor>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/platform.h"
#include "viewer/app/single_instance.h"
#include "viewer/core/command_ids.h"
#include "viewer/qt/app_services.h"
#include "viewer/qt/icons.h"
#include "viewer/qt/instance_channel.h"
#include "viewer/qt/main_window.h"
#include "viewer/qt/plugin_host_services.h"

namespace lumo {
namespace {

// Reads in blocks of 4096 bytes until fread returns 0. A file that cannot be opened gives the same
// empty vector as an empty file, so callers cannot tell the two apart.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f == nullptr) {
        return bytes;
    }
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    fclose(f);
    return bytes;
}

// Members are destroyed in reverse order, so shell, painter and session go before the picture,
// folder and window they were built on. Keep the three pointers declared last. Every test gets a
// fresh fixture with its own scratch folder.
class QtWindowTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    std::string ini;
    MainWindow window;
    DiskFolder folder;
    PictureService picture;
    // Binds to window, which therefore has to be declared above it.
    QtViewPort viewPort{window};
    std::unique_ptr<IniSession> session;
    std::unique_ptr<ImagingPainter> painter;
    std::unique_ptr<ViewerWindow> shell;

    void SetUp() override
    {
        // mkdtemp overwrites the X's in place with the name it made, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/lumo-qt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Colours and names run in step, so the centre pixel tells which file is shown: green is
        // b.png, blue is c.png. The names are in alphabetical order, which makes b.png number 2 of
        // 5 in the titles.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        const char* names[] = {"a.png", "b.png", "c.png", "d.png", "e.png"};
        for (int i = 0; i < 5; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(colours[i]);
            ASSERT_TRUE(image.save(QString::fromStdString((dir / names[i]).string())));
        }
        // The INI gets a folder of its own, so that it does not lie among the pictures whose count
        // the titles show.
        std::filesystem::create_directory(dir / "conf");
        ini = (dir / "conf" / "Lumo64.ini").string();
        FILE* f = fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("[SystemSetting]\nEnglish= ON\n[ViewSetting]\nWindowLeft= 10\nWindowTop= 20\n"
              "WindowWidth= 400\nWindowHeight= 300\n",
              f);
        fclose(f);
        // The order follows the dependencies: the painter and the shell both take a reference to
        // the session, and the window gets its pointers once both exist.
        session = std::make_unique<IniSession>(ini, picture);
        session->window = &window;
        painter = std::make_unique<ImagingPainter>(*session, viewPort);
        shell = std::make_unique<ViewerWindow>(
            ViewerPorts{window, viewPort, folder, picture, *session, nullptr, nullptr});
        // The window receives plain pointers while the fixture keeps ownership. TearDown has to
        // take them back, because the window outlives the shell and the painter.
        window.Attach(shell.get(), painter.get());
        window.quietMessages = true;
    }
    void TearDown() override
    {
        window.Attach(nullptr, nullptr);
        std::filesystem::remove_all(dir);
    }
    std::u16string Path(const char* name) { return WidePath((dir / name).string()); }
    QString MenuTitle(int position) { return window.menuBar()->actions().at(position)->text(); }
    // Repaints before reading, so a check straight after a command sees a frame drawn after that
    // command and not the one from the last paint event.
    QColor CentrePixel()
    {
        window.RepaintNow();
        const QImage frame = window.lastFrame();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
};

TEST_F(QtWindowTest, OpensStepsZoomsAndPaints)
{
    shell->StartUp(Path("b.png"));
    window.show();
    // Delivers the pending show and resize events, so the view has its real size before anything
    // is measured.
    QCoreApplication::processEvents();
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2/5)b.png"));
    EXPECT_EQ(MenuTitle(1), QStringLiteral("FitOut(&A)"));
    EXPECT_EQ(MenuTitle(2), QStringLiteral("100%(&W)"));
    EXPECT_EQ(MenuTitle(3), QStringLiteral("NoRot(&R)"));
    EXPECT_EQ(MenuTitle(4), QStringLiteral("64x48"));
    EXPECT_EQ(CentrePixel(), QColor(Qt::green));

    // A left click steps to the next file, from 2/5 to 3/5.
    QTest::mouseClick(window.view(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(3/5)c.png"));
    EXPECT_EQ(CentrePixel(), QColor(Qt::blue));

    shell->OnCommand(cmd::ZoomUp);
    EXPECT_EQ(MenuTitle(2), QStringLiteral("125%(&W)"));
    shell->OnCommand(cmd::RotateR);
    EXPECT_EQ(MenuTitle(3), QStringLiteral("R90(&R)"));
    // Prev is sent while the zoom is 125% and the rotation R90, so the step back to b.png is also
    // checked from a changed view.
    shell->OnCommand(cmd::Prev);
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2/5)b.png"));
    EXPECT_EQ(CentrePixel(), QColor(Qt::green));
}

// Every button's press, release and double click, and the wheel with its keys, reach the shell's
// handler for them through real Qt events on the view.
TEST_F(QtWindowTest, MouseButtonsAndWheelReachTheirHandlers)
{
    const std::string gif = (dir / "z.gif").string();
    // Three frames in one file let the middle button step inside it. ImageMagick's convert must be
    // installed, otherwise the assertion on its exit status ends the test here.
    const std::string make = "convert -size 40x30 xc:red xc:lime xc:blue '" + gif + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    shell->StartUp(WidePath(gif));
    window.show();
    QCoreApplication::processEvents();
    QWidget* view = window.view();
    const QPoint at(20, 20);
    ASSERT_EQ(picture.SubIndex(), 0);

    QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(picture.SubIndex(), 1) << "a middle release steps within the file";

    // A middle press while the right button is held turns the right release into no menu.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    // The frame index goes from 1 back to 0 here, whereas the same click without the right button
    // took it from 0 to 1.
    QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(picture.SubIndex(), 0) << "with the right button held it steps back";
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_FALSE(window.contextMenu()->isVisible());

    // The control for the check above: a right click with no middle press in between does open the
    // menu, so its absence there came from the combination.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(window.contextMenu()->isVisible());
    window.contextMenu()->hide();

    const QString zoom = MenuTitle(2);
    // Qt counts wheel angles in eighths of a degree, so 120 is 15 degrees, one notch of a common
    // wheel. The pixel delta stays empty, as with a plain mouse.
    QWheelEvent turn(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &turn);
    // Compared with the text from before the turn, so the check holds whatever the zoom step is.
    EXPECT_NE(MenuTitle(2), zoom) << "Ctrl and the wheel zoom";

    shell->settings.ExitByDoubleClick = true;
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(shell->closed());
}

TEST_F(QtWindowTest, VanishedFileAndUnreadableFolderKeepTheWindowAlive)
{
    shell->StartUp(Path("a.png"));
    window.show();
    QCoreApplication::processEvents();
    // Removed after StartUp has listed the folder, so the list still holds b.png. Stepping onto it
    // keeps the name and the count of five in the title, and only the picture is missing.
    std::filesystem::remove(dir / "b.png");
    shell->OnCommand(cmd::Next);
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(2/5)b.png"));
    // The record's width doubles as a status: a special value such as kPictureMissing stands there
    // when there is no picture to measure.
    EXPECT_EQ(shell->record.width, kPictureMissing);
    shell->OnCommand(cmd::Next);
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(3/5)c.png"));
    EXPECT_EQ(CentrePixel(), QColor(Qt::blue));

    // Opening a file whose folder cannot be listed: the file is missing to us, nothing breaks.
    shell->OpenFile(OpenTrigger::Drop, Path("gone/x.png"));
    // Indexes count from 0 and lastIndex is that of the last entry, so -1 means an empty list.
    // With the five files of SetUp it would be 4.
    EXPECT_EQ(shell->fileList.lastIndex, -1);
    ASSERT_FALSE(window.shownMessages.empty());
    EXPECT_EQ(window.shownMessages.back(), u"FILE NOT FOUND\n" + Path("gone/x.png"));
}

TEST_F(QtWindowTest, CloseWritesTheWindowRectangle)
{
    shell->StartUp(Path("a.png"));
    window.show();
    QCoreApplication::processEvents();
    shell->OnClose(false);
    EXPECT_NE(GetProfileString(u"ViewSetting", u"WindowWidth", u"", ini), u"");
    EXPECT_TRUE(window.destroyedByShell());
}

// The client blocks while the server needs the event loop, so it runs on a thread of its own.
bool ForwardWhileServing(const std::string& socket, const std::string& text)
{
    // -1 while the client is still at work, then 1 for success or 0 for failure. It is atomic
    // because the client thread writes it while this thread polls it.
    std::atomic<int> result{-1};
    std::thread client([&] { result = ForwardToRunningInstance(socket, text) ? 1 : 0; });
    // qWait runs the event loop, and that is what lets the server answer. 2000 rounds of 10 ms
    // allow the client about 20 seconds.
    for (int i = 0; i < 2000 && result == -1; ++i) {
        QTest::qWait(10);
    }
    client.join();
    return result == 1;
}

sockaddr_un UnixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy does not check the length, so the path has to fit into sun_path with its terminator.
    // A socket in the scratch folder, /tmp/lumo-qt-XXXXXX/instance, takes 28 characters.
    std::strcpy(address.sun_path, path.c_str());
    return address;
}

// A plain client of the instance socket; -1 when it does not connect.
int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = UnixAddress(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

// A socket file whose listener is gone, as a crashed run leaves it.
void LeaveDeadSocket(const std::string& path)
{
    // bind creates the socket file and close does not remove it. As listen is never called, the
    // file stays behind with nobody answering. The path must not exist yet, or bind fails.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = UnixAddress(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(QtWindowTest, SecondInstanceHandsOverItsFile)
{
    shell->StartUp(Path("a.png"));
    const std::string socket = (dir / "instance").string();
    // Listen has to succeed although a file already occupies the path, which a bare bind would
    // refuse.
    LeaveDeadSocket(socket);
    const std::string text = *ForwardTextFor((dir / "d.png").string());
    {
        // The inner block ends the server's life before the checks below: its destruction has to
        // remove the socket file.
        InstanceServer server(*shell);
        ASSERT_TRUE(server.Listen(socket));
        struct stat st {};
        ASSERT_EQ(::stat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // The mask 07777 drops the file type bits from st_mode and keeps the permissions, so they
        // can be compared with 0700 alone.
        EXPECT_EQ(st.st_mode & 07777, 0700u); // only this user may hand files over
        EXPECT_TRUE(ForwardWhileServing(socket, text));
        // d.png is the fourth file, so its index from 0 is 3.
        EXPECT_EQ(shell->fileList.index, 3);
        EXPECT_EQ(server.forwardBuffer(), text);
    }
    // symlink_status looks at the name itself without following a link, so even a dangling link
    // left at the path would be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
    // Forwarding has to report failure both where a server used to be and at a name that never had
    // one.
    EXPECT_FALSE(ForwardToRunningInstance(socket, text));
    EXPECT_FALSE(ForwardToRunningInstance((dir / "nobody").string(), text));
}

TEST_F(QtWindowTest, ClientThatSaysNothingDoesNotHoldUpTheNext)
{
    shell->StartUp(Path("a.png"));
    const std::string socket = (dir / "instance").string();
    InstanceServer server(*shell);
    ASSERT_TRUE(server.Listen(socket));
    // Connecting from the test's own thread does not block: the kernel completes a connection to a
    // listening Unix socket before the server accepts it.
    const int silent = ConnectTo(socket);
    ASSERT_GE(silent, 0);
    QTest::qWait(20); // the window takes the silent connection first
    // The silent connection is still open while this one is served, so the server cannot be
    // waiting for the first client to finish.
    EXPECT_TRUE(ForwardWhileServing(socket, *ForwardTextFor((dir / "c.png").string())));
    EXPECT_EQ(shell->fileList.index, 2);
    ::close(silent);
}

TEST_F(QtWindowTest, ClientThatFloodsIsDropped)
{
    shell->StartUp(Path("a.png"));
    const std::string socket = (dir / "instance").string();
    InstanceServer server(*shell);
    ASSERT_TRUE(server.Listen(socket));
    // A copy request of 1 MiB, far longer than any path, sent in full unless the window hangs up.
    std::atomic<bool> done{false};
    // A plain bool is enough: the flood thread writes it and this thread reads it only after join.
    bool hungUp = false;
    std::thread flood([&] {
        const int fd = ConnectTo(socket);
        // The four bytes after the letter are the length, lowest byte first: 0x10 << 16 =
        // 1,048,576, the 1 MiB announced above.
        const char head[] = {'C', 0, 0, 0x10, 0};
        const std::vector<char> bytes(64 * 1024, 'x');
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the whole
        // test program. With it, send returns -1, which is what hungUp records.
        ssize_t sent = ::send(fd, head, sizeof head, MSG_NOSIGNAL);
        // 16 blocks of 64 KiB make up the announced 1 MiB. The loop ends early at the first send
        // that fails.
        for (int i = 0; i < 16 && sent > 0; ++i) {
            sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        hungUp = sent < 0;
        ::close(fd);
        done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        QTest::qWait(10);
    }
    flood.join();
    EXPECT_TRUE(hungUp);
    // Dropping the flooding client must leave the server listening: a normal request still gets
    // through and opens e.png, index 4.
    EXPECT_TRUE(ForwardWhileServing(socket, *ForwardTextFor((dir / "e.png").string())));
    EXPECT_EQ(shell->fileList.index, 4);
}

TEST_F(QtWindowTest, TiffPagesAreSteppedAsSubItems)
{
    const std::string tiff = (dir / "pages.tif").string();
    // ImageMagick's lime is the full green (0, 255, 0) that Qt::green stands for, while its plain
    // green is darker and would not match the pixel check.
    ASSERT_EQ(std::system(("convert -size 64x48 xc:red xc:lime xc:blue '" + tiff + "'").c_str()), 0);
    // Written before StartUp, so that the setting is in the INI when the shell starts. The checks
    // below rely on the page number being in the title.
    WriteProfileString(u"SystemSetting", u"ArcNoInTitleBar", u"ON", ini);
    shell->StartUp(WidePath(tiff));
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(CentrePixel(), QColor(Qt::red));
    const QString first = window.windowTitle();
    EXPECT_TRUE(first.contains(QStringLiteral("pages.tif"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("1/3"))) << first.toStdString();
    shell->OnCommand(cmd::ArcNext);
    EXPECT_EQ(CentrePixel(), QColor(Qt::green));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("2/3"))) << window.windowTitle().toStdString();
    // From page 2 the first step leads to page 1 and the second wraps round to page 3.
    shell->OnCommand(cmd::ArcPrev);
    shell->OnCommand(cmd::ArcPrev); // before the first page: the last
    EXPECT_EQ(CentrePixel(), QColor(Qt::blue));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("3/3"))) << window.windowTitle().toStdString();
}

// A photo far larger than the window is shown from a reduced decode; the texts name its real
// size, and zooming past the reduced pixels brings in the whole picture.
TEST_F(QtWindowTest, ReducedPhotoShowsItsRealSizeAndZoomBringsTheWholeOne)
{
    const std::string photo = (dir / "photo.jpg").string();
    ASSERT_EQ(std::system(("convert -size 3200x2400 gradient:red-blue -quality 90 '" + photo + "'").c_str()),
              0);
    // Set before StartUp, because it bounds the first decode. Both sides shrink by the same
    // factor, 3200 / 800 = 2400 / 600 = 4, so the reduced picture is exactly 800 wide.
    picture.SetScreenSize({800, 600});
    shell->StartUp(WidePath(photo));
    window.show();
    QCoreApplication::processEvents();
    const QColor reducedCentre = CentrePixel();
    ASSERT_NE(picture.picture(), nullptr);
    EXPECT_TRUE(picture.picture()->reduced());
    EXPECT_EQ(picture.picture()->width(), 800);
    EXPECT_TRUE(MenuTitle(4).startsWith(QStringLiteral("3200x2400"))) << MenuTitle(4).toStdString();

    // The command toggles. At 100 % the view needs one picture pixel per screen pixel, 3200
    // across, and the reduced picture has 800, so the file has to be decoded again in full.
    shell->OnCommand(cmd::FitOut); // off: 100 %, more than the reduced pixels hold
    const QColor wholeCentre = CentrePixel();
    EXPECT_FALSE(picture.picture()->reduced());
    EXPECT_EQ(picture.picture()->width(), 3200);
    EXPECT_TRUE(MenuTitle(4).startsWith(QStringLiteral("3200x2400"))) << MenuTitle(4).toStdString();
    // The same gradient either way: the centre of the whole picture and of the fitted one match.
    EXPECT_NEAR(wholeCentre.red(), reducedCentre.red(), 8);
    EXPECT_NEAR(wholeCentre.blue(), reducedCentre.blue(), 8);
}

TEST_F(QtWindowTest, ArchiveMembersScrollBarsAndStatusMessages)
{
    // Members of a ZIP are stepped through with their names in the title.
    QImage big(1200, 900, QImage::Format_RGB32);
    big.fill(Qt::magenta);
    const std::string bigPath = (dir / "big.png").string();
    ASSERT_TRUE(big.save(QString::fromStdString(bigPath)));
    const std::string zipPath = (dir / "f.zip").string();
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // The first letter picks the content: the member starting with i gets the PNG, the other the
    // text of the INI. The first lies in a folder inside the archive to show that the title
    // carries the bare file name.
    for (const char* name : {"in/one.png", "notes.txt"}) {
        const std::vector<uint8_t> bytes = ReadFileBytes(name[0] == 'i' ? bigPath : ini);
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the archive's central directory, without which the file cannot be read as a
    // ZIP. It must come before StartUp.
    zipClose(zip, nullptr);
    WriteProfileString(u"SystemSetting", u"ArcNoInTitleBar", u"ON", ini);
    WriteProfileString(u"SystemSetting", u"ArcFilenameInTilteBar", u"ON", ini);
    // With fit-out off the picture opens at 100 %, where 1200x900 exceeds a window of 400x300 and
    // both scroll bars are needed.
    WriteProfileString(u"ViewSetting", u"FitOut", u"OFF", ini);
    session->CreateTempFolder();

    shell->StartUp(WidePath(zipPath));
    window.show();
    QCoreApplication::processEvents();
    window.RepaintNow();
    // The archive is the seventh file: a, b, big, c, d, e, f. The number in the brackets is the
    // member's place within the archive.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("(7/7)f.zip\u30101/2\u3011one.png"));
    // At 100 % the picture is larger than the client area: both bars, set to the picture's size.
    EXPECT_TRUE(window.scrollBar(true)->isVisible());
    EXPECT_TRUE(window.scrollBar(false)->isVisible());
    // A Qt scroll bar's maximum is the last position of the view's left edge, not the picture's
    // end, so the visible page has to be added: a view 380 wide would give 820 + 380 = 1200.
    EXPECT_EQ(window.scrollBar(false)->maximum() + window.scrollBar(false)->pageStep(), 1200);
    EXPECT_EQ(CentrePixel(), QColor(Qt::magenta));
    // Dragging the bar moves the view.
    window.scrollBar(false)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    window.RepaintNow();
    EXPECT_EQ(window.scrollBar(false)->value(), shell->hscroll.position);
    EXPECT_GT(shell->hscroll.position, 0);

    // The text member cannot be shown: the status message replaces the picture, no bars.
    shell->OnCommand(cmd::ArcNext);
    window.RepaintNow();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("(7/7)f.zip\u30102/2\u3011notes.txt"));
    EXPECT_EQ(shell->record.width, kPictureUnsupported);
    EXPECT_FALSE(window.scrollBar(true)->isVisible());
    const QImage frame = window.lastFrame();
    // The bottom right corner serves as the background colour. One pixel that differs from it is
    // enough to show that something was drawn, whatever the font.
    const QColor background = frame.pixelColor(frame.width() - 1, frame.height() - 1);
    bool text = false;
    for (int y = 0; y < frame.height() && !text; ++y) {
        for (int x = 0; x < frame.width() && !text; ++x) {
            text = frame.pixelColor(x, y) != background;
        }
    }
    EXPECT_TRUE(text) << "the message is drawn";

    // Fit-out brings the picture back inside the window.
    shell->OnCommand(cmd::ArcPrev);
    // Fit-out was off in the INI, so this toggle turns it on.
    shell->OnCommand(cmd::FitOut);
    window.RepaintNow();
    EXPECT_FALSE(window.scrollBar(true)->isVisible());
    EXPECT_FALSE(window.scrollBar(false)->isVisible());
    session->RemoveTempFolder();
}

TEST_F(QtWindowTest, AnimationPlaysOnTheFrameTimer)
{
    const std::string gif = (dir / "z.gif").string();
    // The delay is in hundredths of a second, so each frame lasts 50 ms. Loop 0 repeats without
    // end.
    const std::string make = "convert -delay 5 -size 40x30 xc:red xc:lime xc:blue -loop 0 '" + gif + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    QtAnimationClock clock([this] { shell->OnAnimationTick(); });
    // The clock has to be in place before the file is opened and the animation started. Each of
    // its ticks goes to the shell, which steps the frame.
    picture.SetAnimationClock(clock);
    shell->StartUp(WidePath(gif));
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(picture.AnimationReady());
    EXPECT_EQ(CentrePixel(), QColor(Qt::red));

    shell->OnCommand(cmd::GifAnime);
    EXPECT_TRUE(picture.AnimationRunning());
    // The timer steps the frames by itself while the event loop runs.
    bool blue = false;
    // Blue is the third frame, due about 100 ms after the start. Polling every 5 ms catches its 50
    // ms on screen, and 400 rounds leave at least 2 seconds for a slow machine.
    for (int i = 0; i < 400 && !blue; ++i) {
        QTest::qWait(5);
        blue = CentrePixel() == QColor(Qt::blue);
    }
    EXPECT_TRUE(blue);
    // The same command stops a running animation.
    shell->OnCommand(cmd::GifAnime);
    EXPECT_FALSE(picture.AnimationRunning());
    const int frame = picture.SubIndex();
    // 200 ms is room for four frames of 50 ms. Four steps through three frames would end on
    // another index, so a timer still running would show.
    QTest::qWait(200);
    EXPECT_EQ(picture.SubIndex(), frame); // stopped means stopped
}

// Plug-ins draw to the view's size in device pixels and ask for it from the read-ahead thread too:
// the window tells the picture layer whenever the view is resized, and the host services answer
// from there while they are registered.
TEST_F(QtWindowTest, PluginsAskThePictureLayerForTheViewsSize)
{
    {
        // Registered for as long as this object lives. The block ends it, and the check after the
        // block then expects no size at all.
        const PluginHostServices services(picture);
        window.show();
        // Two sizes, so that a value stored once at show and never updated would fail in the
        // second round.
        for (const QSize outer : {QSize(700, 500), QSize(520, 420)}) {
            window.resize(outer);
            QCoreApplication::processEvents();
            // The view is smaller than or equal to the outer window and may be scaled, so the
            // expected value comes from the view itself and not from outer.
            const QSize device = window.view()->DeviceSize();
            const std::optional<ClientSize> size = HostActiveClientSize();
            ASSERT_TRUE(size);
            EXPECT_EQ(size->width, device.width());
            EXPECT_EQ(size->height, device.height());
        }
        EXPECT_LT(HostActiveClientSize()->width, 700);
    }
    EXPECT_FALSE(HostActiveClientSize());
}

TEST_F(QtWindowTest, IconsDifferPerState)
{
    // Compared as QImage, because its comparison goes by the pixels, which QPixmap does not offer.
    const QImage normal = LumoIcon(IconSet::Normal).pixmap(32).toImage();
    const QImage crossed = LumoIcon(IconSet::Crossed).pixmap(32).toImage();
    const QImage slides = LumoIcon(IconSet::SlideShow).pixmap(32).toImage();
    EXPECT_FALSE(normal.isNull());
    EXPECT_NE(normal, crossed);
    EXPECT_NE(normal, slides);
    // QIcon may return a smaller pixmap than asked for but does not enlarge one, so a width of 16
    // shows that the icon can fill that size.
    EXPECT_EQ(LumoIcon(IconSet::Normal).pixmap(16).width(), 16);
}

} // namespace
} // namespace lumo
