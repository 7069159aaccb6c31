/*
 * Records key changes by step and replays them through a forward-only read position. Gives the
 * recording its stream form, its debug strings and its size figures for the Du3 object system;
 * RegisterStream adds the stream factory under the class's type name.
 */
#include "platform/engine/KeyEventStream.h"

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

#include <string>

const Du3::Rtti KeyEventStream::TYPE("KeyEventStream", &Du3::Object::TYPE);
bool KeyEventStream::msStreamRegistered = false;

void KeyEventStream::Push(int step, int key, bool pressed)
{
    mChanges.push_back(KeyChange{step, key, pressed});
}

bool KeyEventStream::ReadEvent(int step, int& key, bool& pressed)
{
    // Example: with changes at steps 1, 3, 3 and 5, ReadEvent(3) passes step 1 and returns the two
    // step-3 changes on two calls; a third call stops at step 5 and returns false, keeping that
    // change for ReadEvent(5).
    while (mNextRead < mChanges.size() && mChanges[mNextRead].step < step)
        ++mNextRead;
    if (mNextRead >= mChanges.size() || mChanges[mNextRead].step != step)
        return false;
    key = mChanges[mNextRead].key;
    pressed = mChanges[mNextRead].pressed;
    ++mNextRead;
    return true;
}

bool KeyEventStream::Load(Du3::Stream& stream, Du3::StreamLink* link)
{
    if (!Object::Load(stream, link))
        return false;
    int32_t count = 0;
    if (!stream.ReadCount(count, CHANGE_BYTES))
        return false;
    mChanges.assign(static_cast<size_t>(count), KeyChange());
    for (KeyChange& change : mChanges) {
        stream.Read(change.step);
        stream.Read(change.key);
        stream.Read(change.pressed);
    }
    // The read position is not in the stream form, so it restarts at the first change.
    mNextRead = 0;
    return stream.IsOK();
}

bool KeyEventStream::Save(Du3::Stream& stream) const
{
    Object::Save(stream);
    stream.Write(static_cast<int32_t>(mChanges.size()));
    for (const KeyChange& change : mChanges) {
        stream.Write(change.step);
        stream.Write(change.key);
        stream.Write(change.pressed);
    }
    return stream.IsOK();
}

std::unique_ptr<Du3::StringTree> KeyEventStream::SaveStrings() const
{
    auto tree = std::make_unique<Du3::StringTree>();
    tree->Append(TypeAndName(TYPE));
    tree->Append(String("events = " + std::to_string(mChanges.size())));
    tree->Append(Object::SaveStrings());
    return tree;
}

int KeyEventStream::GetMemoryUsed() const
{
    // Capacity, not size, so the reserved but unused change slots count too.
    return Object::GetMemoryUsed() + static_cast<int>(sizeof(KeyEventStream) - sizeof(Object)) +
           static_cast<int>(mChanges.capacity() * sizeof(KeyChange));
}

int KeyEventStream::GetDiskUsed() const
{
    // 4 bytes of count plus 9 per change: three changes add 31 bytes to the Object part.
    return Object::GetDiskUsed() + 4 + static_cast<int>(mChanges.size()) * CHANGE_BYTES;
}

bool KeyEventStream::RegisterStream()
{
    // Adds the initializer only on the first call, so repeated requests from every user register
    // the factory once.
    if (!msStreamRegistered) {
        Du3::Main::AddInitializer(&KeyEventStream::InitializeFactory);
        msStreamRegistered = true;
    }
    return msStreamRegistered;
}

void KeyEventStream::InitializeFactory()
{
    Du3::Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<KeyEventStream>);
}
