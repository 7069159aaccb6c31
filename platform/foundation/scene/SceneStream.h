#pragma once

#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"

// The type record and stream registration every scene class carries (the registration scheme of
// docs/ARCHITECTURE.md): a static TYPE, GetType, and RegisterStream/InitializeFactory, which the
// class's own file requests from a static initialiser. Abstract classes declare only the record.
#define DU3_DECLARE_RTTI                                                                                    \
public:                                                                                                    \
    static const ::Du3::Rtti TYPE;                                                                         \
    const ::Du3::Rtti& GetType() const override { return TYPE; }

#define DU3_DECLARE_STREAM                                                                                  \
    DU3_DECLARE_RTTI                                                                                       \
    static bool RegisterStream();                                                                          \
    static void InitializeFactory();                                                                       \
                                                                                                           \
private:                                                                                                   \
    static bool msStreamRegistered;                                                                        \
                                                                                                           \
public:

#define DU3_IMPLEMENT_RTTI(CLASS, NAME, BASE) const ::Du3::Rtti CLASS::TYPE(NAME, &BASE::TYPE);

#define DU3_IMPLEMENT_STREAM(CLASS, NAME, BASE)                                                             \
    DU3_IMPLEMENT_RTTI(CLASS, NAME, BASE)                                                                  \
    bool CLASS::msStreamRegistered = false;                                                                \
    bool CLASS::RegisterStream()                                                                           \
    {                                                                                                      \
        if (!msStreamRegistered) {                                                                         \
            ::Du3::Main::AddInitializer(&CLASS::InitializeFactory);                                        \
            msStreamRegistered = true;                                                                     \
        }                                                                                                  \
        return msStreamRegistered;                                                                         \
    }                                                                                                      \
    void CLASS::InitializeFactory()                                                                        \
    {                                                                                                      \
        ::Du3::Stream::RegisterFactory(TYPE.GetName(), &::Du3::StreamFactory<CLASS>);                      \
    }                                                                                                      \
    namespace {                                                                                            \
    [[maybe_unused]] const bool g##CLASS##Stream = CLASS::RegisterStream();                                \
    }

namespace Du3 {

// Links every element of a list of references read by the class's Load (the list was sized to
// the count read); false when one fails.
template <class T>
bool ResolveLinks(Stream& stream, StreamLink* link, std::vector<Pointer<T>>& list)
{
    for (Pointer<T>& element : list) {
        if (!stream.ResolveLink(link, element))
            return false;
    }
    return true;
}

// Reads a count of links and the link ids, sizing list to the count (empty places until Link).
template <class T>
bool ReadLinks(Stream& stream, StreamLink* link, std::vector<Pointer<T>>& list)
{
    int32_t count = 0;
    list.clear();
    if (!stream.ReadCount(count, 4))
        return false;
    list.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        stream.ReadLink(link);
    return stream.IsOK();
}

template <class T>
void WriteLinks(Stream& stream, const std::vector<Pointer<T>>& list)
{
    stream.Write(static_cast<int32_t>(list.size()));
    for (const Pointer<T>& element : list)
        stream.WriteLink(element);
}

template <class T>
void RegisterLinks(Stream& stream, const std::vector<Pointer<T>>& list)
{
    for (const Pointer<T>& element : list) {
        if (element)
            element->Register(stream);
    }
}

// The first debug line of a class and its base's tree as the one child.
inline std::unique_ptr<StringTree> TypeTree(const Object& object, const Rtti& type, std::unique_ptr<StringTree> base)
{
    auto tree = std::make_unique<StringTree>();
    tree->Append(object.TypeAndName(type));
    tree->Append(std::move(base));
    return tree;
}

} // namespace Du3
