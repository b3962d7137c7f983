// The first text a window draws waits for the font system to start (fontconfig reads its
// configuration and caches, a face is matched and opened): several milliseconds that would
// otherwise come between the picture and the screen. A thread of its own draws a little text with
// the application's font while the window is being built, so the database is ready when the
// first frame's texts are drawn.
#pragma once

#include <thread>

namespace lumo {

class FontWarmUp {
  public:
    // After the QApplication exists; it must outlive this.
    FontWarmUp();
    // Waits for the thread, which ends soon after it starts.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

  private:
    std::thread thread_;
};

} // namespace lumo
