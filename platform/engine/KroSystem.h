#pragma once

#include "platform/engine/FileIO.h"
#include "platform/engine/SystemConfigBase.h"
#include "platform/utility/Random.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <tinyxml.h>

#include <deque>
#include <memory>
#include <string>

class Event;
class FrameService;
class GuiSystem;
class InputDevices;
class InputSystem;
class KroApplication;
class Network;
class SceneRenderer;
class SoundRenderer;
class StringTable;
class SystemShell;
class TaskManager;
struct BufferParams;
struct DisplayMode;

// The engine's system object and its process-wide services. The file access, the system options
// and the writable folder exist without a running application, so that configuration code and
// its tests work on their own.
class KroSystem {
public:
    // The running system; null outside KroMain (and outside a test that makes one).
    static KroSystem* mpSystem;

    KroSystem();
    ~KroSystem();
    KroSystem(const KroSystem&) = delete;
    KroSystem& operator=(const KroSystem&) = delete;

    // What the running system holds; none of it is owned through these pointers. The platform
    // shell (mpShell) fills the renderer, sound renderer, input and network when the application
    // sets its display mode, and deletes them, the GUI system and the string table at the end.
    // mpSoundRenderer stays null where no sound device opens.
    KroApplication* mpApplication = nullptr;
    TaskManager* mpTaskManager = nullptr;
    SceneRenderer* mpRenderer = nullptr;
    GuiSystem* mpGuiSystem = nullptr;
    StringTable* mpStringTable = nullptr;
    SoundRenderer* mpSoundRenderer = nullptr;
    InputSystem* mpInputSystem = nullptr;
    // The same input backend as the engine asks it for held keys (GetInputDeviceCount, IsKeyDown).
    InputDevices* mpInputDevices = nullptr;
    Network* mpNetwork = nullptr;
    SystemShell* mpShell = nullptr;

    // The display-mode operation: the shell opens the display and what depends on it. False
    // (logged) without a shell or when the display cannot be opened.
    bool SetDisplayMode(const DisplayMode& mode, const BufferParams& buffers);

    // The application time of the frame under way, in seconds (the clock's time that HeartBeat
    // got); 0 before the first frame.
    double GetApplicationTime() const { return mApplicationTime; }
    void SetApplicationTime(double time) { mApplicationTime = time; }
    // The racing switch: set outside a run; a race's running state clears it while the player
    // steers, and while it is cleared the GUI takes no key events (the race keys move no focus
    // and press no button).
    bool GetRacingSwitch() const { return mRacingSwitch; }
    void SetRacingSwitch(bool on) { mRacingSwitch = on; }
    // The program's command line, as the run got it.
    const String& GetCommandLine() const { return mCommandLine; }
    void SetCommandLine(const String& commandLine) { mCommandLine = commandLine; }

    // Services the frame loop advances each frame, in the order they were added; adding one twice
    // keeps one entry. The caller keeps ownership and removes it before it goes away.
    void AddFrameService(FrameService* service);
    void RemoveFrameService(FrameService* service);
    // The hooks of FrameService, each over every service in order.
    void UpdateFrameServices();
    // True when a service used the event (the application must not see it then).
    bool FrameServicesHandleEvent(const Event& event);
    void UpdateFrameServicesAfterEvents(double time);
    void FinishFrameServices();

    // Asks the frame loop to end after the current frame with that exit code (logged with the
    // reason); without a running system it is only logged.
    static void Shutdown(int code, const String& reason);
    bool IsShutdownRequested() const { return mShutdownRequested; }
    int GetExitCode() const { return mExitCode; }

    // Queues an event (owned from now on) for the application's HandleEvent at the next frame.
    void PostEvent(std::unique_ptr<Event> event);
    // Takes the oldest queued event; null when there is none.
    std::unique_ptr<Event> TakeEvent();
    // The input backend's report of a key: updates the key poll and queues a KeyEvent of device
    // 0, except for a repeat (a press of a key already held) and for keys without an engine key
    // code.
    void PostKey(int scanCode, wchar_t character, bool down);

    // Starts a program (absolute, or relative to the installation folder; no shell, no PATH
    // search) with the arguments; true when it started.
    static bool StartProgram(const String& path, const TArray<String>& arguments);
    // Opens an http or https address in the desktop's browser.
    static bool OpenWebAddress(const String& address);
    // The file access of the installation (root and data-file mode).
    static FileIO& GetFileIO();
    // The engine's system options.
    static SystemConfigBase& GetSystemConfig();
    // The folder of the writable files (see WritableFile::GetDirectory).
    static std::string GetWritableDirectory();

    // Parses XML text into a new document (named name); null, with a logged error, when it does
    // not parse, has no root element or nests its elements deeper than kMaxXmlDepth
    // (XmlTextScan.h), which is refused before TinyXML sees it.
    static TiXmlDocument* ParseXmlDocument(const std::string& bytes, const String& name);
    // Loads an installed XML file through the file access (the system's when null). Null, with a
    // logged error, when it cannot be read or parsed. The caller owns the document.
    static TiXmlDocument* LoadXmlDocument(const String& name, const FileIO* fileAccess);
    // Loads a writable XML file. Null when it does not exist; a file that does not parse is
    // renamed aside (".bad", logged) and null returned, so that a fresh file can be started
    // without losing the old one. Since the file is saved again, text or a further element after
    // its root element, and a root element other than rootName (when given), count as not
    // parsing. The document remembers its path for saving.
    static TiXmlDocument* LoadWritableXmlDocument(const String& name, const char* rootName = nullptr);
    // A new empty writable document (an XML declaration) that will be saved under the name.
    static TiXmlDocument* CreateWritableXmlDocument(const String& name);
    // Saves a writable document atomically with mode 0600.
    static bool SaveWritableXmlDocument(TiXmlDocument* document);

    // The scan code of an engine key code (Keys.h); a scan code does not depend on the held
    // modifiers, which callers may pass (0 for none).
    static int KeyToScanCode(int keyCode, int modifiers);
    // The scan code of the key that types a character, in either letter case.
    static int CharToScanCode(int character);
    // The key poll of the race controls: 1 in the low byte while the key of that scan code is
    // held, 0 otherwise (also for scan codes out of range). A key pressed since the frame began
    // reads as held until the frame ends, also when it was released again: a tap shorter than a
    // frame still reaches the frame's poll.
    static int GetKeyState(int scanCode);
    // Fed by the input backend on every press and release.
    static void SetKeyState(int scanCode, bool down);
    // The end of a frame (after the mode's update): the taps of the frame are forgotten, here
    // and at the input backend.
    static void ForgetKeyTaps();
    // The input devices whose keys can be asked for: those of the running system's input backend
    // (keyboard, mouse, game controllers); the keyboard alone without one.
    static int GetInputDeviceCount();
    // Whether key code (the device's raw code: a scan code for the keyboard, button - 1 for the
    // mouse, a controller's button number) of a device is held; without an input backend only the
    // keyboard's key poll answers.
    static bool IsKeyDown(int device, int code);

    // A new timer id for GetTimestamp (1, 2, ...).
    static int NewTimestampID();
    // Seconds since the previous call with the same id (0 for the first), on a monotonic clock;
    // for measuring phases, never for anything a race computes.
    static double GetTimestamp(int id);

    // The system's random generator (ecosystem placement and other scenery); seeded with 0.
    static Random& GetRandom();

private:
    TArray<FrameService*> mFrameServices{4, 4};
    std::deque<std::unique_ptr<Event>> mEvents;
    bool mShutdownRequested = false;
    bool mRacingSwitch = true;
    int mExitCode = 0;
    double mApplicationTime = 0;
    String mCommandLine;
};
