// The boxes and the folder dialog on Qt's offscreen platform, answered by a timer as a user would.
#include "viewer/qt/file_ops_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "viewer/app/tests/fake_ports.h"

namespace lumo {
namespace {

// Runs `answer` on the modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> answer)
{
    // Must be called before the call that opens the dialog, since that call blocks. The timer
    // fires inside the dialog's own event loop, and when no modal widget is up yet it arms itself
    // again, 10 ms at a time.
    QTimer::singleShot(10, [answer]() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
        } else {
            WhenModal(answer);
        }
    });
}

TEST(QtFileOpsUi, BoxesShowTheirTextIconAndButtons)
{
    // Each row names the box to ask for, the button to click, and the icon, button set and result
    // expected. Ok and Yes give true, Cancel and No give false. The first two rows open the same
    // box and differ only in the click, so the result must come from the button pressed.
    const struct {
        MessageIcon icon;
        FileOpsUi::Buttons buttons;
        QMessageBox::StandardButton click;
        QMessageBox::Icon expectedIcon;
        QMessageBox::StandardButtons expectedButtons;
        bool result;
    } cases[] = {
        {MessageIcon::Warning, FileOpsUi::Buttons::OkCancel, QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, false},
        {MessageIcon::Warning, FileOpsUi::Buttons::OkCancel, QMessageBox::Ok, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, true},
        {MessageIcon::Warning, FileOpsUi::Buttons::YesNo, QMessageBox::No, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, false},
        {MessageIcon::Warning, FileOpsUi::Buttons::YesNo, QMessageBox::Yes, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, true},
        {MessageIcon::Information, FileOpsUi::Buttons::Ok, QMessageBox::Ok, QMessageBox::Information,
         QMessageBox::Ok, true},
        {MessageIcon::Error, FileOpsUi::Buttons::Ok, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok,
         true},
        {MessageIcon::None, FileOpsUi::Buttons::Ok, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok,
         true},
    };
    fakes::FakeWindow window;
    QtFileOpsUi ui(nullptr, window);
    for (const auto& c : cases) {
        // Declared inside the loop, so a row cannot pass on the values read from the box before
        // it.
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Capturing by reference works because Ask does not return until the box is closed, so
        // these locals outlive the lambda's run.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            // The click closes the box and lets Ask return, so everything is read from the box
            // before it.
            box->button(c.click)->click();
        });
        EXPECT_EQ(ui.Ask(u"Same name file exists.\nOver Write?", c.icon, c.buttons), c.result);
        EXPECT_EQ(title, "Lumo64");
        EXPECT_EQ(text, "Same name file exists.\nOver Write?");
        EXPECT_EQ(icon, c.expectedIcon);
        EXPECT_EQ(buttons, c.expectedButtons);
    }
    ui.ShowCrossedIcons();
    EXPECT_EQ(window.icons, IconSet::Crossed);
}

TEST(QtFileOpsUi, FolderDialogStartsOnTheLastFolder)
{
    namespace fs = std::filesystem;
    // The process id keeps the folders of test runs going on at the same time apart.
    const fs::path root = fs::temp_directory_path() / ("lumo-qt-fileops-" + std::to_string(getpid()));
    fs::create_directories(root / "last");
    fs::create_directories(root / "other");
    const std::u16string last = QString::fromStdString((root / "last").string()).toStdU16String();
    fakes::FakeWindow window;
    QtFileOpsUi ui(nullptr, window);

    QString title;
    QStringList preselected;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // Read before accepting, so it shows what the dialog offered without any choice by the
        // user.
        preselected = dialog->selectedFiles();
        // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so
        // the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(ui.ChooseFolder(u"Select folder to move a.png.", last), last);
    EXPECT_EQ(title, "Select folder to move a.png.");
    EXPECT_EQ(preselected, QStringList{QString::fromStdU16String(last)});

    // Cancelling must give no value at all, not an empty path.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(ui.ChooseFolder(u"Select folder to copy a.png.", last), std::nullopt);
    fs::remove_all(root);
}

} // namespace
} // namespace lumo
