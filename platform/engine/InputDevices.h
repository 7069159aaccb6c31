#pragma once

// The held keys of every input device, as the input backend keeps them: 0 the keyboard (scan
// codes), 1 the mouse (button number - 1), 2 and up the game controllers (button numbers). The
// engine asks through this for key capture; the backend lies above the engine.
class InputDevices {
public:
    virtual ~InputDevices() = default;
    // The devices whose keys can be asked for.
    virtual int GetDeviceCount() const = 0;
    // True while the key code of the device is held; false out of range.
    virtual bool IsKeyDown(int device, int code) const = 0;
};
