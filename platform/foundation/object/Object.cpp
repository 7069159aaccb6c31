/*
 * Holds the base for streamed objects: a numeric id, a name and a list of controllers held by
 * Pointer. The searches by name or id visit this object and then recurse into its controllers.
 * Load reads the controller link ids and leaves empty places; Link then resolves them and
 * reattaches each controller through SetController. Register, Save, SaveStrings and the size
 * methods walk the same list, and Copy round-trips the object through a stream.
 */
#include "platform/foundation/object/Object.h"

#include "platform/foundation/object/Controller.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

#include <atomic>
#include <string>

namespace Du3 {

const Rtti Object::TYPE("Object", nullptr);

namespace {
// Each constructed object takes the next counter value, starting at 1. Relaxed ordering suffices
// because only the counter itself is shared.
std::atomic<unsigned int> gNextID{1};
}

Object::Object() : mID(gNextID.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object()
{
    // Detaching sets each controller's object to null, so a controller still referenced elsewhere
    // does not point at the destroyed object.
    RemoveAllControllers();
}

const Rtti& Object::GetType() const
{
    return TYPE;
}

void Object::SetName(const String& name)
{
    mName = name;
}

Object* Object::GetObjectByName(const String& name)
{
    // The search is depth-first: this object, then each controller in list order through their own
    // controllers. The first match wins.
    if (mName == name)
        return this;
    for (const Pointer<Controller>& controller : mControllers) {
        if (Object* found = controller->GetObjectByName(name))
            return found;
    }
    return nullptr;
}

void Object::GetAllObjectsByName(const String& name, std::vector<Object*>& objects)
{
    if (mName == name)
        objects.push_back(this);
    for (const Pointer<Controller>& controller : mControllers)
        controller->GetAllObjectsByName(name, objects);
}

Object* Object::GetObjectByID(unsigned int id)
{
    if (mID == id)
        return this;
    for (const Pointer<Controller>& controller : mControllers) {
        if (Object* found = controller->GetObjectByID(id))
            return found;
    }
    return nullptr;
}

bool Object::SetController(Controller* controller)
{
    // Rejects a null controller and one that already has an object. This also stops the same
    // controller being listed twice.
    if (!controller || controller->GetObject())
        return false;
    // Each controller has one object, so following the objects of controllers is a chain; when
    // it reaches the new controller, attaching would make a cycle of references.
    for (Object* owner = this; owner;) {
        if (owner == controller)
            return false;
        auto* ownerController = DynamicCast<Controller>(owner);
        owner = ownerController ? ownerController->GetObject() : nullptr;
    }
    // The list takes its reference before the back pointer is set.
    mControllers.emplace_back(controller);
    controller->SetObject(this);
    return true;
}

Controller* Object::GetController(int i) const
{
    // An index out of range gives null.
    if (i < 0 || i >= GetControllerQuantity())
        return nullptr;
    return mControllers[static_cast<size_t>(i)];
}

bool Object::RemoveController(Controller* controller)
{
    for (size_t i = 0; i < mControllers.size(); ++i) {
        if (mControllers[i] == controller) {
            // The local Pointer keeps the controller alive after erase, so SetObject(nullptr) is
            // called on a live controller.
            Pointer<Controller> kept = mControllers[i];
            mControllers.erase(mControllers.begin() + static_cast<std::ptrdiff_t>(i));
            kept->SetObject(nullptr);
            return true;
        }
    }
    return false;
}

void Object::RemoveAllControllers()
{
    // The swap empties the list before any SetObject call, so those calls never see a half-cleared
    // list.
    std::vector<Pointer<Controller>> controllers;
    controllers.swap(mControllers);
    for (const Pointer<Controller>& controller : controllers) {
        // Places that a failed load left empty.
        if (controller)
            controller->SetObject(nullptr);
    }
}

bool Object::UpdateControllers(double appTime)
{
    bool anyRan = false;
    // By index: an update may attach or remove controllers of this object.
    for (size_t i = 0; i < mControllers.size(); ++i) {
        // The local copy keeps the controller alive through its own update, even if that update
        // removes it from this object.
        Pointer<Controller> controller = mControllers[i];
        if (controller->Update(appTime))
            anyRan = true;
    }
    return anyRan;
}

Pointer<Object> Object::Copy() const
{
    // Saves this object and everything it registers, then loads the bytes back. Null comes back on
    // any failure, or when the load does not give exactly one object.
    Stream saving;
    saving.Insert(this);
    std::vector<unsigned char> bytes;
    if (!saving.Save(bytes))
        return nullptr;
    Stream loading;
    if (!loading.Load(bytes) || loading.GetObjectCount() != 1)
        return nullptr;
    return loading.GetObjectAt(0);
}

// Object part: the name, the number of controllers and their link ids.
bool Object::Load(Stream& stream, StreamLink* link)
{
    int32_t controllerCount = 0;
    stream.Read(mName);
    if (!stream.ReadCount(controllerCount, 4))
        return false;
    // Empty places until Link fills them; the count is what tells Link how many of the link's
    // ids are controllers (those of a derived class follow).
    mControllers.clear();
    // Only the size of the list matters at this point: Link reads it back as the number of
    // controller links.
    mControllers.resize(static_cast<size_t>(controllerCount));
    for (int32_t i = 0; i < controllerCount; ++i)
        stream.ReadLink(link);
    return stream.IsOK();
}

bool Object::Link(Stream& stream, StreamLink* link)
{
    // Rebuilds the list in stream order. A link that resolves to null is skipped, and a controller
    // already owned by another object fails the stream.
    size_t controllerCount = mControllers.size();
    mControllers.clear();
    for (size_t i = 0; i < controllerCount; ++i) {
        Controller* controller = nullptr;
        if (!stream.ResolveLink(link, controller))
            return false;
        if (controller && !SetController(controller))
            return stream.Fail("controller of more than one object");
    }
    return true;
}

bool Object::Register(Stream& stream) const
{
    // If RegisterObject refuses, the controllers are not walked. The results of the controllers'
    // own Register calls are ignored.
    if (!stream.RegisterObject(this))
        return false;
    for (const Pointer<Controller>& controller : mControllers)
        controller->Register(stream);
    return true;
}

bool Object::Save(Stream& stream) const
{
    stream.Write(mName);
    // A 32-bit count followed by one link per controller, in the order Load reads them.
    stream.Write(static_cast<int32_t>(mControllers.size()));
    for (const Pointer<Controller>& controller : mControllers)
        stream.WriteLink(controller);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Object::SaveStrings() const
{
    auto tree = std::make_unique<StringTree>();
    tree->Append(TypeAndName(TYPE));
    tree->Append(String("id = " + std::to_string(mID)));
    tree->Append(String("references = " + std::to_string(mReferences)));
    for (const Pointer<Controller>& controller : mControllers)
        tree->Append(controller->SaveStrings());
    return tree;
}

int Object::GetMemoryUsed() const
{
    return static_cast<int>(sizeof(Object) + mName.Std().capacity() + mControllers.capacity() * sizeof(Pointer<Controller>));
}

int Object::GetDiskUsed() const
{
    // The name's size, 4 bytes for the count and 4 per controller link. Example: two controllers
    // give SizeOf(name) + 12.
    return Stream::SizeOf(mName) + 4 + 4 * static_cast<int>(mControllers.size());
}

String Object::TypeAndName(const Rtti& type) const
{
    // Example: type "Object" with name "a" gives "Object <a>".
    return String(std::string(type.GetName()) + " <" + mName.Std() + ">");
}

} // namespace Du3
