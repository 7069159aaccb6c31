/*
 * Implements the system object's queues and the process-wide services behind its static methods.
 * Key reports feed two scan-code tables: PostKey updates them through SetKeyState and queues
 * KeyEvents, GetKeyState reads both, and ForgetKeyTaps clears the per-frame one. Writable XML
 * files are resolved through WritablePath, read after stale temporaries are removed, checked by
 * ParseWritableXml and then ParseXml, and saved atomically. File access, options, timers and the
 * random generator are function-local statics, so they exist without a running system. Frame
 * services are walked over copies of their list.
 */
#include "platform/engine/KroSystem.h"

#include "platform/engine/FrameService.h"
#include "platform/engine/InputDevices.h"

#include "platform/engine/Event.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/engine/ProgramStart.h"
#include "platform/engine/SystemShell.h"
#include "platform/engine/WritableFile.h"
#include "platform/engine/XmlTextScan.h"
#include "runtime/Log.h"
#include "runtime/TemporaryFile.h"

#include <chrono>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>

namespace {

// Held keys by scan code (SDL numbers them below 512).
constexpr int ScanCodeCount = 512;
// Both tables are file-scope, so every system object shares them, and they start zero-initialised
// before any key arrives.
bool gKeyDown[ScanCodeCount];
// Keys pressed since the frame began (released again or not).
bool gKeyPressedInFrame[ScanCodeCount];

// A writable file's name; plain names only, so that it stays inside the writable folder.
bool WritablePath(const String& name, std::string& path, String* relative = nullptr, std::string* folder = nullptr)
{
    // A name that NormalizePath refuses is logged and yields false, leaving the outputs untouched;
    // otherwise the full path is the writable folder, a slash and the normalized name.
    String normalized;
    if (!FileIO::NormalizePath(name, normalized)) {
        LogError("refused file path '%s'", name.c_str());
        return false;
    }
    std::string directory = KroSystem::GetWritableDirectory();
    path = directory + "/" + normalized.Std();
    if (relative)
        *relative = normalized;
    if (folder)
        *folder = directory;
    return true;
}

// Every XML file the engine reads is parsed here.
TiXmlDocument* ParseXml(const std::string& bytes, const String& name, const XmlTextShape& shape)
{
    // TinyXML descends once per nested element: a deep enough file would overflow the stack.
    if (shape.depth > kMaxXmlDepth) {
        // Checked before the copy and the parse, so an over-deep file costs no TinyXML work.
        LogError("could not parse xml file '%s' (elements nested deeper than %d levels)", name.c_str(), kMaxXmlDepth);
        return nullptr;
    }
    // TinyXML steps over a UTF-8 sequence by the length its lead byte announces, also when the
    // text ends inside it, and so reads past the terminator of a truncated file: zero padding
    // keeps every such read inside the buffer.
    std::string text = bytes;
    text.append(8, '\0');
    auto* document = new TiXmlDocument(name.c_str());
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A document without a root element fails too, so every returned document has a non-null
    // RootElement, which ParseWritableXml relies on.
    if (document->Error() || !document->RootElement()) {
        LogError("could not parse xml file '%s' (line %d: %s)", name.c_str(), document->ErrorRow(), document->ErrorDesc());
        delete document;
        return nullptr;
    }
    return document;
}

// A writable file is saved again: what TinyXML would drop, or a root of another kind of file,
// makes it a file that does not parse.
TiXmlDocument* ParseWritableXml(const std::string& bytes, const String& path, const char* rootName)
{
    // The text is scanned once here and the same shape is handed to ParseXml, so it is not scanned
    // twice.
    const XmlTextShape shape = ScanXmlText(bytes);
    if (shape.contentAfterRoot) {
        LogError("could not parse xml file '%s' (content after the root element)", path.c_str());
        return nullptr;
    }
    // The writable limit is checked here and kMaxXmlDepth again in ParseXml, so the stricter of
    // the two applies.
    if (shape.depth > kMaxWritableXmlDepth) {
        LogError("could not parse xml file '%s' (elements nested deeper than %d levels)", path.c_str(),
                 kMaxWritableXmlDepth);
        return nullptr;
    }
    TiXmlDocument* document = ParseXml(bytes, path, shape);
    // A null rootName skips the root-name check.
    if (document && rootName && document->RootElement()->ValueStr() != rootName) {
        LogError("could not parse xml file '%s' (root element <%s>, not <%s>)", path.c_str(),
                 document->RootElement()->Value(), rootName);
        delete document;
        return nullptr;
    }
    return document;
}

}

KroSystem* KroSystem::mpSystem = nullptr;

KroSystem::KroSystem() = default;

KroSystem::~KroSystem()
{
    // Clears the global only while it still points at this object, so destroying a system that was
    // never installed leaves the running one in place.
    if (mpSystem == this)
        mpSystem = nullptr;
}

void KroSystem::Shutdown(int code, const String& reason)
{
    LogInfo("shutdown %d: %s", code, reason.c_str());
    // Without a running system only the log line remains.
    if (mpSystem) {
        mpSystem->mShutdownRequested = true;
        mpSystem->mExitCode = code;
    }
}

void KroSystem::PostEvent(std::unique_ptr<Event> event)
{
    // A null event is dropped rather than queued, so a null from TakeEvent means the queue is
    // empty.
    if (event)
        mEvents.push_back(std::move(event));
}

std::unique_ptr<Event> KroSystem::TakeEvent()
{
    if (mEvents.empty())
        return nullptr;
    // Oldest first: events leave in the order PostEvent queued them.
    std::unique_ptr<Event> event = std::move(mEvents.front());
    mEvents.pop_front();
    return event;
}

void KroSystem::PostKey(int scanCode, wchar_t character, bool down)
{
    // A repeat is a press of a key still held, not of one pressed and released in this frame.
    const bool held = scanCode >= 0 && scanCode < ScanCodeCount && gKeyDown[scanCode];
    // The held state is read before SetKeyState overwrites it. Example: a second press of scan
    // code 4 while it is down sets gKeyDown again and returns with no event, while a release goes
    // on to the key-code lookup.
    SetKeyState(scanCode, down);
    if (down && held)
        return;
    // A scan code without an engine key code still updates the key poll above but queues no event.
    int keyCode = Key::FromScanCode(scanCode);
    if (keyCode < 0)
        return;
    PostEvent(std::make_unique<KeyEvent>(0, keyCode, character, down));
}

bool KroSystem::StartProgram(const String& path, const TArray<String>& arguments)
{
    String program = path;
    // An empty path or one starting with '/' is passed on unchanged; any other is resolved by the
    // file access, and an empty result refuses it.
    if (!path.IsEmpty() && path[0] != '/') {
        std::string full = GetFileIO().GetFullPath(path);
        if (full.empty()) {
            LogError("refused file path '%s'", path.c_str());
            return false;
        }
        program = String(full);
    }
    return ProgramStart::Start(program, arguments);
}

bool KroSystem::OpenWebAddress(const String& address)
{
    return ProgramStart::OpenWebAddress(address);
}

FileIO& KroSystem::GetFileIO()
{
    static FileIO fileIO;
    return fileIO;
}

SystemConfigBase& KroSystem::GetSystemConfig()
{
    static SystemConfigBase systemConfig;
    return systemConfig;
}

std::string KroSystem::GetWritableDirectory()
{
    return WritableFile::GetDirectory(GetFileIO().GetRoot());
}

TiXmlDocument* KroSystem::ParseXmlDocument(const std::string& bytes, const String& name)
{
    return ParseXml(bytes, name, ScanXmlText(bytes));
}

TiXmlDocument* KroSystem::LoadXmlDocument(const String& name, const FileIO* fileAccess)
{
    // A null fileAccess selects the system's file access.
    const FileIO& access = fileAccess ? *fileAccess : GetFileIO();
    std::string bytes;
    if (!access.ReadFile(name, bytes))
        return nullptr;
    return ParseXmlDocument(bytes, name);
}

TiXmlDocument* KroSystem::LoadWritableXmlDocument(const String& name, const char* rootName)
{
    std::string path, directory;
    String relative;
    if (!WritablePath(name, path, &relative, &directory))
        return nullptr;
    // A save killed before its rename left its temporary file; the file itself is whole.
    const size_t slash = path.rfind('/');
    // The path is split at its last slash into folder and file name; WritablePath always puts a
    // slash after the directory, so one is found.
    if (int removed = RemoveStaleTemporaryFiles(path.substr(0, slash), path.substr(slash + 1), ""))
        LogInfo("removed %d temporary files an interrupted save of '%s' left", removed, path.c_str());
    struct stat info {};
    // A missing file returns null without keeping anything aside, which separates a first load
    // from a broken file.
    if (stat(path.c_str(), &info) != 0)
        return nullptr;
    std::string bytes;
    // Read from the writable folder in plain mode, whatever data-file mode the installation's file
    // access uses.
    const FileIO folder(directory, FileIO::DataFiles::Plain);
    if (folder.ReadFile(relative, bytes))
        if (TiXmlDocument* document = ParseWritableXml(bytes, String(path), rootName))
            return document;
    // Reached when either reading or parsing fails; the broken file is moved out of the way so a
    // later save does not overwrite it.
    std::string aside = WritableFile::KeepAside(path);
    if (aside.empty())
        LogError("could not keep '%s' aside: a fresh file is not saved over it", path.c_str());
    else
        LogError("kept '%s' aside as '%s'", path.c_str(), aside.c_str());
    return nullptr;
}

TiXmlDocument* KroSystem::CreateWritableXmlDocument(const String& name)
{
    std::string path;
    if (!WritablePath(name, path))
        return nullptr;
    auto* document = new TiXmlDocument(path.c_str());
    // The document's value is the full path, which SaveWritableXmlDocument later uses as the save
    // target.
    document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    return document;
}

bool KroSystem::SaveWritableXmlDocument(TiXmlDocument* document)
{
    if (!document)
        return false;
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document->Accept(&printer);
    // document->Value() is the path the document was created or loaded with; loaded documents get
    // it because ParseWritableXml names them by the full path.
    return WritableFile::SaveAtomically(document->Value(), printer.Str(), 0600);
}

int KroSystem::KeyToScanCode(int keyCode, int /*modifiers*/)
{
    return Key::ToScanCode(keyCode);
}

int KroSystem::CharToScanCode(int character)
{
    return Key::CharToScanCode(character);
}

int KroSystem::GetInputDeviceCount()
{
    if (mpSystem && mpSystem->mpInputDevices)
        return mpSystem->mpInputDevices->GetDeviceCount();
    // Without an input backend only the keyboard counts, as device 0.
    return 1;
}

bool KroSystem::IsKeyDown(int device, int code)
{
    if (mpSystem && mpSystem->mpInputDevices)
        return mpSystem->mpInputDevices->IsKeyDown(device, code);
    // Without a backend only device 0 answers, through the key poll, which includes this frame's
    // taps.
    return device == 0 && GetKeyState(code) != 0;
}

int KroSystem::GetKeyState(int scanCode)
{
    if (scanCode < 0 || scanCode >= ScanCodeCount)
        return 0;
    // Example: a key pressed and released within one frame has gKeyDown false but
    // gKeyPressedInFrame true, so it reads 1 until ForgetKeyTaps.
    return (gKeyDown[scanCode] || gKeyPressedInFrame[scanCode]) ? 1 : 0;
}

void KroSystem::SetKeyState(int scanCode, bool down)
{
    if (scanCode < 0 || scanCode >= ScanCodeCount)
        return;
    // A release clears only the held flag; the tap flag stays until ForgetKeyTaps.
    gKeyDown[scanCode] = down;
    if (down)
        gKeyPressedInFrame[scanCode] = true;
}

void KroSystem::ForgetKeyTaps()
{
    for (bool& pressed : gKeyPressedInFrame)
        pressed = false;
    if (mpSystem && mpSystem->mpInputDevices)
        mpSystem->mpInputDevices->ForgetTaps();
}

namespace {

// Timer state shared by every caller under one mutex: the last issued id and each id's previous
// timestamp.
struct Timers {
    std::mutex lock;
    int lastId = 0;
    std::unordered_map<int, std::chrono::steady_clock::time_point> started;
};

Timers& GetTimers()
{
    static Timers timers;
    return timers;
}

}

int KroSystem::NewTimestampID()
{
    Timers& timers = GetTimers();
    std::lock_guard<std::mutex> hold(timers.lock);
    // Ids start at 1 and only count up.
    return ++timers.lastId;
}

double KroSystem::GetTimestamp(int id)
{
    auto now = std::chrono::steady_clock::now();
    Timers& timers = GetTimers();
    std::lock_guard<std::mutex> hold(timers.lock);
    // The time is read before the lock is taken. An id never seen, including one that
    // NewTimestampID did not issue, is registered and reads 0, and each call restarts its timer.
    // Example: calls at 2.0 s and 2.5 s on one id give 0 and 0.5.
    auto [entry, fresh] = timers.started.try_emplace(id, now);
    double seconds = fresh ? 0.0 : std::chrono::duration<double>(now - entry->second).count();
    entry->second = now;
    return seconds;
}

Random& KroSystem::GetRandom()
{
    // Constructed once, on first use, with seed 0.
    static Random random(0);
    return random;
}

void KroSystem::AddFrameService(FrameService* service)
{
    // A linear search keeps each service once; adding one that is already listed changes nothing,
    // not even its position.
    for (FrameService* known : mFrameServices) {
        if (known == service)
            return;
    }
    mFrameServices.Append(service);
}

void KroSystem::RemoveFrameService(FrameService* service)
{
    // Removes the first match only, which is the only one since AddFrameService refuses
    // duplicates; an unknown service is ignored.
    for (int i = 0; i < mFrameServices.GetQuantity(); ++i) {
        if (mFrameServices[i] == service) {
            mFrameServices.Remove(i);
            return;
        }
    }
}

// A service may remove itself while it runs: the hooks walk a copy.
void KroSystem::UpdateFrameServices()
{
    // The walk follows the list as it was when the walk began; a service added during it is first
    // called on the next walk.
    TArray<FrameService*> services = mFrameServices;
    for (FrameService* service : services)
        service->Update();
}

bool KroSystem::FrameServicesHandleEvent(const Event& event)
{
    TArray<FrameService*> services = mFrameServices;
    for (FrameService* service : services) {
        // The first service that returns true ends the walk, and later services do not see the
        // event.
        if (service->HandleEvent(event))
            return true;
    }
    return false;
}

void KroSystem::UpdateFrameServicesAfterEvents(double time)
{
    TArray<FrameService*> services = mFrameServices;
    for (FrameService* service : services)
        service->UpdateAfterEvents(time);
}

void KroSystem::FinishFrameServices()
{
    TArray<FrameService*> services = mFrameServices;
    for (FrameService* service : services)
        service->FinishFrame();
}

bool KroSystem::SetDisplayMode(const DisplayMode& mode, const BufferParams& buffers)
{
    if (!mpShell) {
        LogError("could not open the display: the engine runs without a platform shell");
        return false;
    }
    return mpShell->SetDisplayMode(mode, buffers);
}
