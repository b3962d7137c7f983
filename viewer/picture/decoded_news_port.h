// How the window hears that a picture decoded ahead is ready. The news is told on the read-ahead
// thread: the window's side only posts it to its own thread, which then asks PictureDecoded.
#pragma once

namespace lumo {

class DecodedNewsPort {
  public:
    virtual ~DecodedNewsPort() = default;
    virtual void PictureReady() = 0;
};

} // namespace lumo
