/*
 * Shows the questions and the folder chooser of the file commands as modal Qt dialogs and turns
 * the outcome into plain values. Both calls block in a nested event loop until the user answers,
 * so timers and other events still run meanwhile.
 */
#include "viewer/qt/file_ops_dialogs.h"
#include "viewer/qt/qt_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace lumo {

// True means Ok or Yes. Escape in an OkCancel box gives Cancel and so false, while a box with Ok
// alone returns true however it is dismissed, since Qt makes a single button the escape button
// too.
bool QtFileOpsUi::Ask(const std::u16string& text, MessageIcon icon, Buttons buttons)
{
    QMessageBox box(owner_);
    box.setWindowTitle(QStringLiteral("Lumo64"));
    box.setText(ToQt(text));
    switch (icon) {
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // The first button is the default, Escape the second.
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    const int answer = box.exec();
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

std::optional<std::u16string> QtFileOpsUi::ChooseFolder(const std::u16string& title,
                                                        const std::u16string& initial)
{
    QFileDialog dialog(owner_, ToQt(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The folder of last time is shown selected in its parent, so OK alone takes it again.
    const QFileInfo start(ToQt(initial));
    // For /data/photos/trip the dialog opens in /data/photos with trip selected.
    if (start.isDir() && !start.isRoot()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else if (start.isDir()) {
        // A root has no parent to show it in, so it is opened itself. If the initial path is not a
        // folder, neither branch runs and Qt picks the starting place.
        dialog.setDirectory(start.absoluteFilePath());
    }
    // Cancelling gives no value at all, so callers can tell it from a chosen path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = QDir::cleanPath(dialog.selectedFiles().constFirst());
    return FromQt(chosen);
}

} // namespace lumo
