#pragma once

#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/math/Quaternion.h"
#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Object.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Du3 {

// What the stream knows of one object while loading it: the object (the stream holds a reference
// until loading ends), its link id in the stream, and the link ids its Load read, which its Link
// takes back in the same order.
class StreamLink {
public:
    StreamLink(Object* object, uint32_t linkID) : mObject(object), mLinkID(linkID) {}

    Object* GetObject() const { return mObject; }
    uint32_t GetLinkID() const { return mLinkID; }
    int GetLinkQuantity() const { return static_cast<int>(mLinkIDs.size()); }

private:
    friend class Stream;

    Pointer<Object> mObject;
    uint32_t mLinkID;
    std::vector<uint32_t> mLinkIDs;
    size_t mNextLink = 0;
};

// The foundation's binary object stream (the format is in docs/ARCHITECTURE.md): little-endian,
// a header, the top-level object list, then every object as its registered type name, its link
// id, the byte count of its fields and the fields. References between objects are link ids that
// are resolved after every object is loaded; a link id of 0 is an empty reference.
//
// Saving: Insert the top-level objects (the caller keeps them alive), then Save; every object
// they reference is saved with them, each once. Loading: Load creates each object through the
// factory registered under its type name and links the references; the top-level objects are
// then GetObjectAt(0..GetObjectCount()-1). A load is a parser of outside input: every count and
// length is checked against the bytes left, and unknown type names, duplicate or unknown link
// ids, links of the wrong type, references that form a cycle or nest deeper than
// MAX_REFERENCE_DEPTH, and trailing bytes are refused; a
// refused load logs one line, keeps no object and leaks nothing.
class Stream {
public:
    // Makes one object from the stream: creates it, calls CreateLink for it and then its Load;
    // returns the object, or null when Load failed. A factory that makes no object on purpose
    // returns null without calling CreateLink: references to that object load as empty ones.
    using Factory = Object* (*)(Stream& stream);

    // Enters a factory under a type name; false (the first one kept) when the name is taken.
    static bool RegisterFactory(const char* typeName, Factory factory);
    // The factory registered under the type name, or null.
    static Factory FindFactory(const String& typeName);

    static constexpr uint32_t FORMAT_VERSION = 1;
    static constexpr uint32_t MAX_TYPE_NAME_LENGTH = 255;
    // Longest chain of references a load accepts (objects from a top-level one down to a leaf).
    static constexpr size_t MAX_REFERENCE_DEPTH = 1000;

    Stream() = default;
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Adds a top-level object to save; false for null or an object inserted already.
    bool Insert(const Object* object);
    // Removes a top-level object to save; false when it was not inserted.
    bool Remove(const Object* object);
    void RemoveAll() { mInserted.clear(); }

    // Replaces bytes with the stream of the inserted objects; on failure (logged) bytes stay.
    bool Save(std::vector<unsigned char>& bytes);
    // Writes the stream into a file (through a temporary file of a unique name renamed over it).
    bool Save(const String& fileName);
    // Loads the objects of a stream in memory, replacing those of an earlier load.
    bool Load(const void* bytes, size_t size);
    bool Load(const std::vector<unsigned char>& bytes) { return Load(bytes.data(), bytes.size()); }
    bool Load(const String& fileName);

    // The top-level objects of the last successful load, in stream order; the stream holds a
    // reference to each until it is destroyed or loads again.
    int GetObjectCount() const { return static_cast<int>(mObjects.size()); }
    Object* GetObjectAt(int i) const;

    // --- Used by the classes' Register, while saving.
    // Enters an object into the object list; false for null or one entered already.
    bool RegisterObject(const Object* object);

    // --- Used by the classes' Save. Values are written little-endian; a bool is one byte (0, 1).
    void Write(bool value);
    void Write(int8_t value);
    void Write(uint8_t value);
    void Write(int16_t value);
    void Write(uint16_t value);
    void Write(int32_t value);
    void Write(uint32_t value);
    void Write(int64_t value);
    void Write(uint64_t value);
    void Write(float value);
    void Write(double value);
    // A 4-byte byte count, then the bytes, without a terminator.
    void Write(const String& value);
    // The text as UTF-8: a 4-byte byte count, then the bytes. A value that is no Unicode scalar
    // (a surrogate, above U+10FFFF) is written as U+FFFD.
    void Write(const std::wstring& value);
    // count values, without a count of their own.
    void Write(const float* values, int count);
    void Write(const double* values, int count);
    void Write(const int32_t* values, int count);
    // Compound math values as their float (or double) components: a vector x, y (, z); a
    // quaternion w, x, y, z; a matrix its entries row by row; a colour r, g, b (, a).
    void Write(const Vector2& value);
    void Write(const Vector3& value);
    void Write(const Vector3d& value);
    void Write(const Quaternion& value);
    void Write(const Matrix3& value);
    void Write(const ColorRGB& value);
    void Write(const ColorRGBA& value);
    // The link id of a referenced object (0 for null). Fails the save when the object was not
    // registered: a class's Register must enter every object its Save links.
    void WriteLink(const Object* object);

    // Stream sizes of the forms above, for GetDiskUsed.
    static int SizeOf(const String& value) { return 4 + value.GetLength(); }
    static int SizeOf(const std::wstring& value);
    static constexpr int VECTOR2_SIZE = 8;
    static constexpr int VECTOR3_SIZE = 12;
    static constexpr int VECTOR3D_SIZE = 24;
    static constexpr int QUATERNION_SIZE = 16;
    static constexpr int MATRIX3_SIZE = 36;
    static constexpr int COLOR_RGB_SIZE = 12;
    static constexpr int COLOR_RGBA_SIZE = 16;

    // --- Used by factories and the classes' Load. Every read is bounded by the current object's
    // fields; a read past them, or of a malformed value, fails the load, sets the value to zero
    // (empty) and returns false, and so does every later read.
    // Makes the stream link of the object being loaded; the stream holds a reference to it from
    // here on. Null (and the load failed) when called twice for one object.
    StreamLink* CreateLink(Object* object);
    bool Read(bool& value); // a byte other than 0 and 1 is refused
    bool Read(int8_t& value);
    bool Read(uint8_t& value);
    bool Read(int16_t& value);
    bool Read(uint16_t& value);
    bool Read(int32_t& value);
    bool Read(uint32_t& value);
    bool Read(int64_t& value);
    bool Read(uint64_t& value);
    bool Read(float& value);
    bool Read(double& value);
    bool Read(String& value);
    bool Read(std::wstring& value); // malformed UTF-8 is refused
    // count values into memory the caller sized after checking the count (HasBytes).
    bool Read(float* values, int count);
    bool Read(double* values, int count);
    bool Read(int32_t* values, int count);
    bool Read(Vector2& value);
    bool Read(Vector3& value);
    bool Read(Vector3d& value);
    bool Read(Quaternion& value);
    bool Read(Matrix3& value);
    bool Read(ColorRGB& value);
    bool Read(ColorRGBA& value);
    // Reads a 4-byte count and checks that count elements of elementBytes each fit in the bytes
    // left; a negative or too large count fails the load.
    bool ReadCount(int32_t& count, size_t elementBytes);
    // True when count elements of elementBytes each fit in the bytes left; else the load fails.
    bool HasBytes(size_t count, size_t elementBytes);
    // Reads a link id into the object's link for its Link. A linked object is owned by the
    // object that links it: references that form a cycle are refused.
    bool ReadLink(StreamLink* link);
    size_t GetBytesLeft() const { return mFailed ? 0 : mLimit - mPosition; }

    // --- Used by the classes' Link: takes the link's next id (in the order Load read them).
    // True with object null for id 0 or an object whose factory made none; true with the object
    // when it is derived from type; otherwise false and the load fails.
    bool ResolveLink(StreamLink* link, const Rtti& type, Object*& object);
    template <class T>
    bool ResolveLink(StreamLink* link, T*& object)
    {
        Object* linked = nullptr;
        bool resolved = ResolveLink(link, T::TYPE, linked);
        object = static_cast<T*>(linked);
        return resolved;
    }
    template <class T>
    bool ResolveLink(StreamLink* link, Pointer<T>& object)
    {
        T* linked = nullptr;
        bool resolved = ResolveLink(link, linked);
        object = linked;
        return resolved;
    }

    // Fails the running load (or save) with a reason of fixed wording, which the stream logs
    // once; returns false. For checks of a class's own fields.
    bool Fail(const char* reason);
    bool IsOK() const { return !mFailed; }

private:
    struct Record {
        uint32_t linkID = 0;
        // Null when the type's factory made no object on purpose.
        std::unique_ptr<StreamLink> link;
    };

    bool SaveObjects(std::vector<unsigned char>& bytes);
    bool LoadObjects();
    bool LoadRecord(Record& record);
    bool CheckReferences();
    bool LinkObjects();
    void ClearLoad();
    bool Take(size_t count, const unsigned char*& bytes);
    template <class T>
    bool ReadLittleEndian(T& value);
    template <class T>
    void WriteLittleEndian(T value);

    std::vector<const Object*> mInserted;
    std::vector<Pointer<Object>> mObjects;

    // Saving.
    std::vector<const Object*> mOrdered;
    std::unordered_map<const Object*, uint32_t> mSaveIDs;
    std::vector<unsigned char>* mpOut = nullptr;

    // Loading.
    const unsigned char* mpData = nullptr;
    size_t mPosition = 0;
    size_t mLimit = 0;
    size_t mSize = 0;
    std::vector<Record> mRecords;
    std::unordered_map<uint32_t, size_t> mRecordOfID;
    Record* mpCurrent = nullptr;

    bool mFailed = false;
    const char* mpReason = nullptr;
};

// The usual factory: a default-constructed T loaded from the stream.
template <class T>
Object* StreamFactory(Stream& stream)
{
    T* object = new T;
    StreamLink* link = stream.CreateLink(object);
    if (!link)
        return nullptr;
    return object->Load(stream, link) ? object : nullptr;
}

} // namespace Du3
