// Key sending to the file manager the picture was opened from.
#pragma once

#include "viewer/core/viewer_settings.h"

namespace lumo {

// Key sending to the file manager behind the viewer. Without one, nothing is sent.
class FilerPort {
  public:
    virtual ~FilerPort() = default;
    // Records the file manager's focused control; true when one of another client was found.
    virtual bool CaptureFiler() = 0;
    virtual void ClearFiler() = 0;
    virtual void SendFilerKey(bool next, const ViewerSettings& settings) = 0;
    // Gives the recorded control the keyboard focus (at close).
    virtual void FocusFiler() = 0;
};

} // namespace lumo
