#pragma once

// The held keys of every input device, as the input backend keeps them: 0 the keyboard (scan
// codes), 1 the mouse (button number - 1), 2 and up the game controllers (button numbers). The
// engine asks through this for key capture; the backend lies above the engine. A key pressed
// since the frame began counts as down until the frame ends, also when it was released again
// (a tap shorter than a frame is not lost between two polls).
class InputDevices {
public:
    virtual ~InputDevices() = default;
    // The devices whose keys can be asked for.
    virtual int GetDeviceCount() const = 0;
    // True while the key code of the device is held; false out of range.
    virtual bool IsKeyDown(int device, int code) const = 0;
    // The frame has ended: keys pressed and released again during it no longer count as down.
    virtual void ForgetTaps() {}
};
