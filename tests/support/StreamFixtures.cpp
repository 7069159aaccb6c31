/*
 * Gives the stream fixtures their type names, reads and writes their fields and links, and
 * requests their factories. Each class's Save and Load handle the same fields in the same order.
 * Load only reads a link's slot, and Link later resolves it into the pointer in that same order.
 * Register walks the objects the links reach, GetDiskUsed adds up the bytes Save writes, and
 * RegisterStreamFixtures adds the initializers that register the factories.
 */
#include "tests/support/StreamFixtures.h"

#include "platform/foundation/object/Main.h"

using Du3::Object;
using Du3::Stream;
using Du3::StreamLink;

// The factories are registered under these names; TestController's type derives from the
// Controller type, as its class does.
const Du3::Rtti TestRecord::TYPE("Test.Record", &Object::TYPE);
const Du3::Rtti TestNode::TYPE("Test.Node", &Object::TYPE);
const Du3::Rtti TestController::TYPE("Test.Controller", &Du3::Controller::TYPE);
const Du3::Rtti TestUnloaded::TYPE("Test.Unloaded", &Object::TYPE);

bool TestRecord::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    stream.Read(mFlag);
    stream.Read(mInt8);
    stream.Read(mUint8);
    stream.Read(mInt16);
    stream.Read(mUint16);
    stream.Read(mInt32);
    stream.Read(mUint32);
    stream.Read(mInt64);
    stream.Read(mUint64);
    stream.Read(mFloat);
    stream.Read(mDouble);
    stream.Read(mText);
    stream.Read(mWide);
    int32_t count = 0;
    // The float list is read only when ReadCount accepts the count; otherwise the list keeps its
    // size and the stream's state decides the result.
    if (stream.ReadCount(count, 4)) {
        mFloats.resize(static_cast<size_t>(count));
        stream.Read(mFloats.data(), count);
    }
    // Only the link's slot is read here; mspNext changes only when Link resolves it, so Load and
    // Link must meet the links in the same order.
    stream.ReadLink(link);
    return stream.IsOK();
}

bool TestRecord::Link(Stream& stream, StreamLink* link)
{
    return Object::Link(stream, link) && stream.ResolveLink(link, mspNext);
}

bool TestRecord::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    // The linked record is registered as well; a null link is skipped, and the nested result is
    // not checked.
    if (mspNext)
        mspNext->Register(stream);
    return true;
}

bool TestRecord::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(mFlag);
    stream.Write(mInt8);
    stream.Write(mUint8);
    stream.Write(mInt16);
    stream.Write(mUint16);
    stream.Write(mInt32);
    stream.Write(mUint32);
    stream.Write(mInt64);
    stream.Write(mUint64);
    stream.Write(mFloat);
    stream.Write(mDouble);
    stream.Write(mText);
    stream.Write(mWide);
    stream.Write(static_cast<int32_t>(mFloats.size()));
    stream.Write(mFloats.data(), static_cast<int>(mFloats.size()));
    stream.WriteLink(mspNext);
    return stream.IsOK();
}

int TestRecord::GetDiskUsed() const
{
    // The sizes as Save writes them: one byte each for the flag and 8-bit fields, then the wider
    // numbers, the strings' own sizes, a 4-byte count, 4 bytes per float and 4 for the link, so
    // three floats add 4 + 12 + 4.
    return Object::GetDiskUsed() + 1 + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + Stream::SizeOf(mText) +
           Stream::SizeOf(mWide) + 4 + 4 * static_cast<int>(mFloats.size()) + 4;
}

bool TestRecord::RegisterStream()
{
    // Only the first call adds the initializer, so repeated requests do not add it twice; the
    // result is then always true.
    if (!sStreamRegistered) {
        Du3::Main::AddInitializer(&InitializeFactory);
        sStreamRegistered = true;
    }
    return sStreamRegistered;
}

void TestRecord::InitializeFactory()
{
    Stream::RegisterFactory(TYPE.GetName(), &Du3::StreamFactory<TestRecord>);
}

Object* TestNode::GetObjectByName(const String& name)
{
    // The node's own name is checked first, then each child depth-first in order, skipping null
    // children.
    if (Object* found = Object::GetObjectByName(name))
        return found;
    for (const auto& child : mChildren) {
        if (Object* found = child ? child->GetObjectByName(name) : nullptr)
            return found;
    }
    return nullptr;
}

void TestNode::GetAllObjectsByName(const String& name, std::vector<Object*>& objects)
{
    Object::GetAllObjectsByName(name, objects);
    for (const auto& child : mChildren) {
        if (child)
            child->GetAllObjectsByName(name, objects);
    }
}

Object* TestNode::GetObjectByID(unsigned int id)
{
    if (Object* found = Object::GetObjectByID(id))
        return found;
    for (const auto& child : mChildren) {
        if (Object* found = child ? child->GetObjectByID(id) : nullptr)
            return found;
    }
    return nullptr;
}

bool TestNode::Load(Stream& stream, StreamLink* link)
{
    Object::Load(stream, link);
    int32_t count = 0;
    if (!stream.ReadCount(count, 4))
        return false;
    // One slot per child is made here, and Link fills them in the order their links were read.
    mChildren.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        stream.ReadLink(link);
    return stream.IsOK();
}

bool TestNode::Link(Stream& stream, StreamLink* link)
{
    if (!Object::Link(stream, link))
        return false;
    for (auto& child : mChildren) {
        if (!stream.ResolveLink(link, child))
            return false;
    }
    return true;
}

bool TestNode::Register(Stream& stream) const
{
    if (!Object::Register(stream))
        return false;
    for (const auto& child : mChildren) {
        if (child)
            child->Register(stream);
    }
    return true;
}

bool TestNode::Save(Stream& stream) const
{
    Object::Save(stream);
    stream.Write(static_cast<int32_t>(mChildren.size()));
    for (const auto& child : mChildren)
        stream.WriteLink(child);
    return stream.IsOK();
}

int TestNode::GetDiskUsed() const
{
    // A 4-byte count plus 4 bytes per child link, so two children add 12 to the Object part.
    return Object::GetDiskUsed() + 4 + 4 * static_cast<int>(mChildren.size());
}

Object* TestUnloaded::Factory(Stream&)
{
    return nullptr;
}

namespace {
void InitializeOtherFactories()
{
    Stream::RegisterFactory(TestNode::TYPE.GetName(), &Du3::StreamFactory<TestNode>);
    Stream::RegisterFactory(TestController::TYPE.GetName(), &Du3::StreamFactory<TestController>);
    Stream::RegisterFactory(TestUnloaded::TYPE.GetName(), &TestUnloaded::Factory);
}
} // namespace

// TestRecord goes through its own once-only request; the other three factories share one
// initializer, which is added on every call.
void RegisterStreamFixtures()
{
    TestRecord::RegisterStream();
    Du3::Main::AddInitializer(&InitializeOtherFactories);
}
