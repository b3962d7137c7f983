// Lumo64: start-up, the hand-over to a running instance, and the message loop. Colour management
// is set up here, before the first decode: ColorManagement in [ViewSetting] (on by default) and
// the profile the X11 screen publishes (sRGB without one) decide what pictures are converted to.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/app/command_line.h"
#include "viewer/app/single_instance.h"
#include "viewer/app/viewer_window.h"
#include "viewer/core/command_ids.h"
#include "viewer/core/key_bindings.h"
#include "viewer/core/settings.h"
#include "viewer/imaging/temp_folder.h"
#include "viewer/qt/app_services.h"
#include "viewer/qt/close_on_signal.h"
#include "viewer/qt/display_profile_watch.h"
#include "viewer/qt/file_ops_dialogs.h"
#include "viewer/qt/font_warm_up.h"
#include "viewer/qt/instance_channel.h"
#include "viewer/qt/key_map.h"
#include "viewer/qt/main_window.h"
#include "viewer/qt/plugin_host_services.h"
#include "viewer/qt/qt_text.h"
#include "viewer/qt/settings_location.h"
#include "viewer/qt/view_widget.h"
#include "viewer/worker/worker_client.h"
#include "viewer/x11/x11_filer.h"
#include "viewer/x11/x11_screen.h"

namespace {

// The largest area the window can cover: every screen Qt knows, in device pixels.
lumo::Size LargestScreen()
{
    lumo::Size largest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        largest = {std::max(largest.width, size.width()), std::max(largest.height, size.height())};
    }
    return largest;
}

// How the user called the program, for its messages.
std::string ProgramName(const char* argv0)
{
    const std::string name = argv0 != nullptr ? argv0 : "";
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Questions are answered before anything needs a display or the settings.
    const lumo::CommandLine early = lumo::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == lumo::CommandLine::Action::Help) {
        std::fputs(lumo::UsageText(ProgramName(argv[0])).c_str(), stdout);
        return 0;
    }
    if (early.action == lumo::CommandLine::Action::Version) {
        std::fputs(lumo::VersionText().c_str(), stdout);
        return 0;
    }
    // A relative path means the folder it was typed in; opening a file changes the working folder
    // and a running instance works elsewhere, so it is made absolute before anything else.
    const std::string workingFolder = lumo::WorkingFolder();
    const std::string program = lumo::ProgramPath();
    const std::string ini = lumo::FindSettingsFile(program, lumo::UserEnvironment::FromProcess());
    struct stat st {};
    const bool iniFound = ::stat(ini.c_str(), &st) == 0;
    const bool single = iniFound && lumo::ReadSwitch(lumo::kSystemSection, u"IsSingle", u"OFF", ini);
    // The picture named on the command line is decoded while Qt starts and the window is built.
    // Qt's own options (-platform, -display...) make the early reading an error, so then the file
    // waits for Qt to take them out; with IsSingle on, the file may be handed to a running viewer
    // instead, so it waits until that has been tried.
    // The stored settings, read once here: every picture is converted to the screen's colours as
    // it is decoded, the first one included, and the file named is decoded ahead as they will show it.
    const lumo::ViewerSettings stored = iniFound ? lumo::LoadSettings(ini) : lumo::ViewerSettings{};
    // Files are read in sandboxed workers, which load the plug-ins; the first starts now, for the
    // folder of the file named, while Qt starts.
    lumo::worker::PoolConfig workers;
    workers.start.pluginFolder = lumo::ProgramPluginFolder(program);
    workers.start.iniPath = ini;
    workers.start.userPluginFolder = lumo::UserPluginFolder(lumo::UserEnvironment::FromProcess());
    // The folder archive members are extracted into, the only one a worker writes.
    if (const std::optional<lumo::TempFolder> temp = lumo::TempFolder::Create()) {
        workers.start.tempFolder = temp->path();
    }
    lumo::PictureService pictures(std::move(workers), stored.DecodeTimeoutSeconds);
    if (iniFound && early.action == lumo::CommandLine::Action::Open && early.file) {
        const std::string path = lumo::AbsolutePath(*early.file, workingFolder);
        pictures.workers()->Warm(lumo::NativePath(lumo::PathFolder(lumo::WidePath(path))));
    }
    if (const std::optional<lumo::Size> screen = lumo::X11ScreenSize()) {
        pictures.SetScreenSize(*screen);
    }
    if (iniFound) {
        pictures.ConfigureColours(stored.ColorManagement, lumo::X11DisplayProfile());
    }
    if (iniFound && !single && early.action == lumo::CommandLine::Action::Open && early.file) {
        pictures.Preload(lumo::WidePath(lumo::AbsolutePath(*early.file, workingFolder)), stored);
    }

    // A 1.25x or 1.5x screen keeps its own factor instead of being rounded to a whole one; the
    // view draws in device pixels either way, and menus and dialogs scale as Qt scales them.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The menu bar is the window's own, which ShowMenuBar shows and hides: not one exported to a
    // desktop's global menu, which Qt would otherwise look for on the session bus as the window is
    // built (a bus that is slow to answer held the first picture back).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumo64"));
    const lumo::FontWarmUp fontWarmUp;

    // What Qt left after taking out its own options.
    std::vector<std::string> rest;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        rest.push_back(arguments[i].toLocal8Bit().toStdString());
    }
    const lumo::CommandLine line = lumo::ParseCommandLine(rest);
    if (line.action == lumo::CommandLine::Action::Error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName(argv[0]).c_str(),
                     line.error.c_str(), ProgramName(argv[0]).c_str());
        return 2;
    }
    std::optional<std::string> file;
    if (line.file) {
        file = lumo::AbsolutePath(*line.file, workingFolder);
    }

    if (!iniFound) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumo64"),
                              QString::fromUtf8("iniファイルが開けません。\nCan't open ini file."));
        return 0;
    }

    const std::string socketPath = lumo::InstanceSocketPath();
    if (single) {
        // A path too long for the hand-over is opened here instead of cut short there.
        if (const std::optional<std::string> text = lumo::ForwardTextFor(file)) {
            if (lumo::ForwardToRunningInstance(socketPath, *text)) {
                return 0;
            }
        }
    }
    pictures.SetScreenSize(LargestScreen());
    if (file) {
        pictures.Preload(lumo::WidePath(*file), stored); // nothing new when it is already on its way
    }

    lumo::MainWindow window;
    lumo::DiskFolder folder;
    lumo::IniSession session(ini, pictures);
    session.window = &window;
    lumo::QtViewPort viewPort(window);
    lumo::ImagingPainter painter(session, viewPort);
    lumo::QtFileOpsUi fileOpsUi(&window, window);
    lumo::FileOperations operations(fileOpsUi);
    lumo::QtFileOps fileOps(pictures, viewPort, folder, window, operations);
    // Key sending reaches a file manager only on X11; elsewhere there is none to type into.
    std::unique_ptr<lumo::X11Filer> filer;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        filer =
            lumo::X11Filer::Open([&window] { return window.NativeWindow(); }, lumo::ReadFilerClasses(ini));
    }
    lumo::ViewerWindow shell({window, viewPort, folder, pictures, session, filer.get(), &fileOps});
    window.Attach(&shell, &painter);
    // Pictures decoded ahead are announced on the read-ahead thread; the window hears of them on
    // its own, so a step never waits for a decode there.
    pictures.SetDecodedNews(&window);
    // A profile a colour manager sets while the program runs holds from then on.
    lumo::DisplayProfileWatch profileWatch([&shell, &pictures] {
        if (shell.settings.ColorManagement) {
            pictures.ConfigureColours(true, lumo::X11DisplayProfile());
            shell.OnDisplayColoursChanged();
        }
    });
    lumo::QtAnimationClock animationClock([&shell] { shell.OnAnimationTick(); });
    pictures.SetAnimationClock(animationClock);
    // Keys act only through the table built from "KeySetting".
    const lumo::AcceleratorTable accelerators = lumo::BuildAccelerators(ini);
    window.SetKeyTranslator([&accelerators](const QKeyEvent& event) -> std::optional<int> {
        const lumo::KeyPress key = lumo::KeyPressFromEvent(event);
        if (key.virtualKey == 0) {
            return std::nullopt;
        }
        return accelerators.Translate(key.virtualKey, key.shift, key.control, key.alt);
    });

    std::optional<lumo::PluginHostServices> hostServices(std::in_place, pictures);

    // Logout and Ctrl+C close the window as its close box does, so the settings are saved.
    lumo::CloseOnSignal closeOnSignal(window);
    lumo::InstanceServer server(shell);
    server.Listen(socketPath);

    shell.StartUp(file ? lumo::WidePath(*file) : std::u16string());
    if (!shell.closed()) {
        window.show();
        app.exec();
    }
    pictures.SetDecodedNews(nullptr);
    hostServices.reset();
    return 0;
}
