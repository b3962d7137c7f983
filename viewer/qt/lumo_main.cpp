// Lumo64: start-up, the hand-over to a running instance, and the message loop.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "viewer/qt/app_services.h"
#include "viewer/qt/file_ops_dialogs.h"
#include "viewer/qt/instance_channel.h"
#include "viewer/qt/key_map.h"
#include "viewer/qt/main_window.h"
#include "viewer/shell/command_ids.h"
#include "viewer/shell/key_bindings.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/single_instance.h"
#include "viewer/shell/viewer_window.h"
#include "viewer/x11/x11_filer.h"

namespace {

lumo::MainWindow* g_window = nullptr;

void SetClipboardText(const char16_t* text, size_t length)
{
    if (text != nullptr) {
        QGuiApplication::clipboard()->setText(QString::fromUtf16(text, static_cast<qsizetype>(length)));
    }
}

bool ActiveClientSize(int* width, int* height)
{
    if (g_window == nullptr || g_window->view() == nullptr) {
        return false;
    }
    *width = g_window->view()->width();
    *height = g_window->view()->height();
    return true;
}

// Starts decoding `file` on the picture service's worker thread, as the codec layer would read it.
void PreloadFile(lumo::PictureService& pictures, const std::string& file, const std::string& ini)
{
    lumo::ViewerSettings gate;
    gate.WICExt = lumo::ReadWicExt(ini);
    pictures.Preload(lumo::WidePath(file), gate);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = lumo::ProgramPath();
    const std::string ini = lumo::NativePath(lumo::PathRenameExtension(lumo::WidePath(program), u".ini"));
    struct stat st {};
    const bool iniFound = ::stat(ini.c_str(), &st) == 0;
    const bool single = iniFound && lumo::ReadSwitch(lumo::kSystemSection, u"IsSingle", u"OFF", ini);
    // The picture named on the command line is decoded while Qt starts and the window is built.
    // Qt leaves a first argument that is no option of its own where it is; with IsSingle on, the
    // file may be handed to a running viewer instead, so it waits until that has been tried.
    lumo::PictureService pictures;
    if (iniFound && !single && argc > 1 && argv[1][0] != '-') {
        PreloadFile(pictures, argv[1], ini);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumo64"));

    if (!iniFound) {
        QMessageBox::critical(nullptr, QStringLiteral("Lumo64"),
                              QString::fromUtf8("iniファイルが開けません。\nCan't open ini file."));
        return 0;
    }

    // The first argument Qt left is the file; the rest are ignored.
    const QStringList arguments = QApplication::arguments();
    std::optional<std::string> file;
    if (arguments.size() > 1) {
        file = arguments[1].toLocal8Bit().toStdString();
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
    if (file) {
        PreloadFile(pictures, *file, ini); // nothing new when it is the file already on its way
    }

    lumo::MainWindow window;
    g_window = &window;
    lumo::DiskFolder folder;
    lumo::IniSession session(ini, pictures);
    session.window = &window;
    lumo::QtViewPort viewPort(window);
    lumo::ImagingPainter painter(pictures, session, viewPort);
    lumo::QtFileOpsUi fileOpsUi(&window, window);
    lumo::FileOperations operations(fileOpsUi);
    lumo::QtFileOps fileOps(pictures, viewPort, folder, window, operations);
    // Key sending reaches a file manager only on X11; elsewhere there is none to type into.
    std::unique_ptr<lumo::X11Filer> filer;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        filer = lumo::X11Filer::Open([&window] { return static_cast<unsigned long>(window.winId()); });
    }
    lumo::ViewerWindow shell({window, folder, pictures, session, filer.get(), &fileOps});
    window.Attach(&shell, &painter);
    lumo::QtAnimationClock animationClock([&shell] { shell.OnCommand(lumo::cmd::ArcNext, 1); });
    pictures.SetAnimationClock(animationClock);
    window.copyImage = [&] { fileOps.CopyImage(shell); };
    // Keys act only through the table built from "KeySetting".
    const lumo::AcceleratorTable accelerators = lumo::BuildAccelerators(ini);
    window.SetKeyTranslator([&accelerators](const QKeyEvent& event) -> std::optional<int> {
        const lumo::KeyPress key = lumo::KeyPressFromEvent(event);
        if (key.virtualKey == 0) {
            return std::nullopt;
        }
        return accelerators.Translate(key.virtualKey, key.shift, key.control, key.alt);
    });

    const lumo::HostServices services{&SetClipboardText, &ActiveClientSize};
    lumo::RegisterHostServices(&services);

    lumo::InstanceServer server(shell);
    server.Listen(socketPath);

    shell.StartUp(file ? lumo::WidePath(*file) : std::u16string());
    if (!shell.closed()) {
        window.show();
        app.exec();
    }
    lumo::RegisterHostServices(nullptr);
    g_window = nullptr;
    return 0;
}
