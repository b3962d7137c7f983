// The read-ahead through the imaging loader in this process: the plug-ins as the read policy
// offers them, then the codec layer.
#pragma once

#include "viewer/imaging/codec_port.h"
#include "viewer/picture/decode_port.h"

namespace lumo {

class InProcessDecode : public DecodePort {
  public:
    explicit InProcessDecode(const CodecPort& codecs) : codecs_(codecs) {}
    AheadRead ReadAhead(const AheadAsk& ask, const std::atomic<bool>& cancel) const override;

  private:
    const CodecPort& codecs_;
};

} // namespace lumo
