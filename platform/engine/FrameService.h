#pragma once

class Event;

// A service the frame loop advances on the main thread (the network delivers its answers this
// way; the platform shell pumps input, passes events to the GUI and shows the frame). Services
// register with the running KroSystem; the system does not own them. Each frame, in the order
// the services were added:
//   Update, before the queued events;
//   HandleEvent, for each queued event before the application sees it;
//   UpdateAfterEvents, after the events and before the mode's update;
//   FinishFrame, after the mode's Draw.
// Only Update must be given; the other hooks do nothing by default.
class FrameService {
public:
    virtual ~FrameService() = default;
    virtual void Update() = 0;
    // True when the service used the event: it then goes neither to later services nor to the
    // application.
    virtual bool HandleEvent(const Event&) { return false; }
    // The frame's application time in seconds.
    virtual void UpdateAfterEvents(double) {}
    virtual void FinishFrame() {}
};
