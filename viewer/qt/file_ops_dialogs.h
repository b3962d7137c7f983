// The boxes and the folder dialog of delete, move and copy, as Qt shows them.
#pragma once

#include "viewer/app/window_port.h"
#include "viewer/fileops/file_operations.h"

class QWidget;

namespace lumo {

class QtFileOpsUi : public FileOpsUi {
  public:
    // Boxes and the dialog are owned by `owner`; the icons are the window's.
    QtFileOpsUi(QWidget* owner, WindowPort& window) : owner_(owner), window_(window) {}

    bool Ask(const std::u16string& text, MessageIcon icon, Buttons buttons) override;
    std::optional<std::u16string> ChooseFolder(const std::u16string& title,
                                               const std::u16string& initial) override;
    void ShowCrossedIcons() override { window_.SetIcons(IconSet::Crossed); }

  private:
    QWidget* owner_;
    WindowPort& window_;
};

} // namespace lumo
