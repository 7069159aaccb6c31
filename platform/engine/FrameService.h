#pragma once

// A service the frame loop advances once per frame on the main thread, before the queued events
// and the mode's update (the network delivers its answers this way). Services register with the
// running KroSystem; the system does not own them.
class FrameService {
public:
    virtual ~FrameService() = default;
    virtual void Update() = 0;
};
