/*
 * Saves and loads object graphs in the binary stream format. A save registers every object
 * reachable from the inserted ones, sizes the whole stream through each class's GetDiskUsed, then
 * writes the header, the top-level link ids and one record per object, checking that each Save
 * wrote exactly its disk size. A load runs three phases in order: LoadObjects builds every object
 * through its registered factory, CheckReferences proves every link resolvable and the graph
 * acyclic and bounded in depth, and LinkObjects lets each object resolve its link ids. Failure
 * state is shared: Fail records the first reason, and every later step checks mFailed.
 */
#include "platform/foundation/object/Stream.h"

#include "runtime/Log.h"
#include "runtime/TemporaryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace Du3 {

namespace {

constexpr unsigned char kSignature[4] = {'D', 'u', '3', 'S'};
// The signature's 4 bytes followed by the 4-byte format version.
constexpr size_t kHeaderBytes = 8;
// Type name length, at least one name byte, link id and field byte count.
constexpr size_t kSmallestRecordBytes = 4 + 1 + 4 + 4;

// The transparent comparator std::less<> lets FindFactory search with a string view without
// building a std::string.
std::map<std::string, Stream::Factory, std::less<>>& FactoryTable()
{
    // Made on first use, so that static initialisers of any file may register.
    static std::map<std::string, Stream::Factory, std::less<>> table;
    return table;
}

} // namespace

bool Stream::RegisterFactory(const char* typeName, Factory factory)
{
    if (!typeName || !*typeName || !factory)
        return false;
    // emplace leaves an existing entry untouched, so the first factory registered under a name
    // wins and a second registration returns false.
    return FactoryTable().emplace(typeName, factory).second;
}

Stream::Factory Stream::FindFactory(const String& typeName)
{
    auto& table = FactoryTable();
    auto found = table.find(typeName.View());
    return found == table.end() ? nullptr : found->second;
}

Stream::~Stream()
{
    // Releases any records left by a load that did not finish, then the top-level objects.
    ClearLoad();
    mObjects.clear();
}

bool Stream::Insert(const Object* object)
{
    if (!object)
        return false;
    // A linear scan, so inserting n objects costs O(n²); the list stays small and keeps insertion
    // order, which fixes the top-level order in the stream.
    for (const Object* inserted : mInserted) {
        if (inserted == object)
            return false;
    }
    mInserted.push_back(object);
    return true;
}

bool Stream::Remove(const Object* object)
{
    for (size_t i = 0; i < mInserted.size(); ++i) {
        if (mInserted[i] == object) {
            mInserted.erase(mInserted.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

Object* Stream::GetObjectAt(int i) const
{
    if (i < 0 || i >= GetObjectCount())
        return nullptr;
    return mObjects[static_cast<size_t>(i)];
}

// Only the first reason is kept, so the logged line names the original cause rather than a later
// failure it triggered. Returning false lets callers write return Fail(...).
bool Stream::Fail(const char* reason)
{
    if (!mFailed) {
        mFailed = true;
        mpReason = reason;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Saving

bool Stream::RegisterObject(const Object* object)
{
    // Ids are the list size after the push, so the first object registered gets 1, the next 2, and
    // 0 stays free for the empty reference.
    if (!object || mSaveIDs.count(object))
        return false;
    mOrdered.push_back(object);
    // Ids follow the order of registration, so the same graph always gives the same bytes.
    mSaveIDs.emplace(object, static_cast<uint32_t>(mOrdered.size()));
    return true;
}

bool Stream::Save(std::vector<unsigned char>& bytes)
{
    // Built in a local vector so that the caller's bytes are untouched when the save fails.
    std::vector<unsigned char> out;
    bool saved = SaveObjects(out);
    if (saved)
        bytes.swap(out);
    else
        LogError("could not save stream: %s", mpReason ? mpReason : "failed");
    mOrdered.clear();
    mSaveIDs.clear();
    // mpOut pointed at the local vector and would dangle after return.
    mpOut = nullptr;
    mFailed = false;
    mpReason = nullptr;
    return saved;
}

bool Stream::SaveObjects(std::vector<unsigned char>& out)
{
    mOrdered.clear();
    mSaveIDs.clear();
    mFailed = false;
    mpReason = nullptr;
    for (const Object* object : mInserted)
        object->Register(*this);

    // The exact size first: it checks every class's GetDiskUsed before anything is written.
    size_t total = kHeaderBytes + 4 + 4 * mInserted.size() + 4;
    std::vector<uint32_t> diskSizes;
    diskSizes.reserve(mOrdered.size());
    for (const Object* object : mOrdered) {
        size_t nameLength = std::strlen(object->GetType().GetName());
        int diskUsed = object->GetDiskUsed();
        // A class that never overrode its type name or disk size is refused here, before any byte
        // is written.
        if (nameLength == 0 || nameLength > MAX_TYPE_NAME_LENGTH || diskUsed < 0)
            return Fail("object without a streamable type");
        diskSizes.push_back(static_cast<uint32_t>(diskUsed));
        total += 4 + nameLength + 4 + 4 + static_cast<size_t>(diskUsed);
    }
    // Every length in the format is 4 bytes, so a larger stream could not be described.
    if (total > UINT32_MAX)
        return Fail("stream too large");

    out.clear();
    out.reserve(total);
    mpOut = &out;
    for (unsigned char byte : kSignature)
        Write(uint8_t{byte});
    Write(FORMAT_VERSION);
    Write(static_cast<uint32_t>(mInserted.size()));
    for (const Object* object : mInserted)
        WriteLink(object);
    Write(static_cast<uint32_t>(mOrdered.size()));
    // Stops at the first failure; the partial output is then discarded by Save.
    for (size_t i = 0; i < mOrdered.size() && !mFailed; ++i) {
        const Object* object = mOrdered[i];
        Write(String(object->GetType().GetName()));
        // The link id is i + 1, matching the id RegisterObject gave the object at position i of
        // mOrdered.
        Write(static_cast<uint32_t>(i + 1));
        Write(diskSizes[i]);
        size_t start = out.size();
        // Comparing the bytes written with the precomputed size keeps record lengths, and so the
        // loader's bounds, consistent with the data.
        if (!object->Save(*this))
            Fail("object could not be saved");
        else if (out.size() - start != diskSizes[i])
            Fail("object saved a size other than its disk size");
    }
    return !mFailed;
}

bool Stream::Save(const String& fileName)
{
    std::vector<unsigned char> bytes;
    if (!Save(bytes))
        return false;
    // The bytes go into a temporary file that is committed only once fully written; any failed
    // step logs and returns false.
    TemporaryFile file(fileName.Std());
    FILE* stream = file.GetStream();
    if (!stream || std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || !file.Commit(false)) {
        LogError("could not write stream file %s", fileName.c_str());
        return false;
    }
    return true;
}

void Stream::WriteLink(const Object* object)
{
    if (!object) {
        Write(uint32_t{0});
        return;
    }
    auto found = mSaveIDs.find(object);
    if (found == mSaveIDs.end()) {
        // Writes a 0 so the byte count still matches GetDiskUsed; the save fails anyway.
        Fail("link to an object that was not registered");
        Write(uint32_t{0});
        return;
    }
    Write(found->second);
}

// ---------------------------------------------------------------------------------------------
// Loading

bool Stream::Load(const String& fileName)
{
    // Earlier results are dropped first, so a file that cannot be opened or read leaves no
    // objects.
    ClearLoad();
    mObjects.clear();
    std::ifstream in(fileName.Std(), std::ios::binary);
    if (!in) {
        LogError("could not open stream file %s", fileName.c_str());
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        LogError("could not read stream file %s", fileName.c_str());
        return false;
    }
    return Load(bytes);
}

bool Stream::Load(const void* bytes, size_t size)
{
    ClearLoad();
    mObjects.clear();
    mpData = static_cast<const unsigned char*>(bytes);
    // A null buffer is treated as empty, which then fails at the signature read.
    mSize = bytes ? size : 0;
    mPosition = 0;
    mLimit = mSize;
    mFailed = false;
    mpReason = nullptr;

    // Links may point forward, so every object must exist before references are checked, and the
    // graph must be proved acyclic before any object takes references through Link.
    bool loaded = LoadObjects() && CheckReferences() && LinkObjects();
    if (!loaded) {
        LogError("could not load stream: %s (byte %zu)", mpReason ? mpReason : "failed", mPosition);
        mObjects.clear();
    }
    // From here the objects hold each other; the stream keeps only the top-level ones.
    ClearLoad();
    mpData = nullptr;
    return loaded;
}

void Stream::ClearLoad()
{
    // The records hold the only references to objects that no top-level object reaches; the
    // reference graph has no cycle (CheckReferences), so this frees all of them.
    mpCurrent = nullptr;
    mRecords.clear();
    mRecordOfID.clear();
}

StreamLink* Stream::CreateLink(Object* object)
{
    if (!mpCurrent || mpCurrent->link || !object) {
        // Held and let go, so that a factory's new object does not leak.
        Pointer<Object> discarded(object);
        Fail("stream link made twice or outside a load");
        return nullptr;
    }
    // The link holds the reference that keeps the object alive until ClearLoad.
    mpCurrent->link = std::make_unique<StreamLink>(object, mpCurrent->linkID);
    return mpCurrent->link.get();
}

bool Stream::ReadLink(StreamLink* link)
{
    uint32_t linkID;
    if (!Read(linkID))
        return false;
    // The id is read first so a read past the record fails as a truncation; the id must go to the
    // link of the object now loading.
    if (!link || !mpCurrent || link != mpCurrent->link.get())
        return Fail("link read outside its object");
    link->mLinkIDs.push_back(linkID);
    return true;
}

bool Stream::LoadObjects()
{
    const unsigned char* signature = nullptr;
    uint32_t version = 0;
    if (!Take(sizeof kSignature, signature))
        return false;
    if (std::memcmp(signature, kSignature, sizeof kSignature) != 0)
        return Fail("not an object stream");
    if (!Read(version))
        return false;
    if (version != FORMAT_VERSION)
        return Fail("unknown format version");

    uint32_t topCount = 0;
    if (!Read(topCount))
        return false;
    // Checked before sizing topIDs, so a forged count cannot allocate more than the bytes left can
    // back.
    if (!HasBytes(topCount, 4))
        return false;
    std::vector<uint32_t> topIDs(topCount);
    // These reads cannot fail: HasBytes has proved 4 bytes for each.
    for (uint32_t& linkID : topIDs)
        Read(linkID);

    uint32_t objectCount = 0;
    // Every record takes at least kSmallestRecordBytes, so this bounds the resize below by the
    // input size.
    if (!Read(objectCount) || !HasBytes(objectCount, kSmallestRecordBytes))
        return false;
    mRecords.resize(objectCount);
    for (Record& record : mRecords) {
        if (!LoadRecord(record))
            return false;
    }
    if (mPosition != mSize)
        return Fail("trailing bytes after the last object");

    for (size_t i = 0; i < topIDs.size(); ++i) {
        auto found = mRecordOfID.find(topIDs[i]);
        if (found == mRecordOfID.end())
            return Fail("top-level link to a missing object");
        // A quadratic duplicate check over the top-level list; a repeated id would make the stream
        // hold the same object twice.
        for (size_t k = 0; k < i; ++k) {
            if (topIDs[k] == topIDs[i])
                return Fail("top-level object listed twice");
        }
        // Top-level objects whose factory made none are left out.
        if (StreamLink* link = mRecords[found->second].link.get())
            mObjects.emplace_back(link->GetObject());
    }
    return true;
}

bool Stream::LoadRecord(Record& record)
{
    String typeName;
    uint32_t nameLength = 0;
    const unsigned char* name = nullptr;
    if (!Read(nameLength))
        return false;
    if (nameLength == 0 || nameLength > MAX_TYPE_NAME_LENGTH)
        return Fail("bad type name length");
    if (!Take(nameLength, name))
        return false;
    typeName = String(reinterpret_cast<const char*>(name), nameLength);

    uint32_t fieldBytes = 0;
    if (!Read(record.linkID) || !Read(fieldBytes))
        return false;
    if (record.linkID == 0)
        return Fail("object with link id 0");
    // mRecords is not resized while records load, so the index from the pointer difference stays
    // valid.
    if (!mRecordOfID.emplace(record.linkID, static_cast<size_t>(&record - mRecords.data())).second)
        return Fail("link id used twice");
    if (fieldBytes > mLimit - mPosition)
        return Fail("truncated");
    Factory factory = FindFactory(typeName);
    if (!factory)
        return Fail("unknown type name");

    size_t end = mPosition + fieldBytes;
    // The limit narrows to this record's fields, so the factory's reads cannot run into the next
    // record.
    mLimit = end;
    mpCurrent = &record;
    Object* object = factory(*this);
    mpCurrent = nullptr;
    // Three outcomes: an object without a link is deleted; the returned object must be the one
    // linked; and its Load must consume exactly its field bytes.
    if (!record.link && object) {
        Pointer<Object> discarded(object);
        Fail("factory made an object without a stream link");
    } else if (!mFailed && record.link && object != record.link->GetObject()) {
        Fail("object could not be loaded");
    } else if (!mFailed && record.link && mPosition != end) {
        Fail("object left some of its fields unread");
    }
    if (!record.link && !object)
        mPosition = end; // a factory that makes no object on purpose: skip its fields
    mLimit = mSize;
    return !mFailed;
}

bool Stream::CheckReferences()
{
    // Every link must name an object of the stream, and, since a linked object is held by the
    // one that links it, the references must not form a cycle: a cycle of counted references
    // would never be freed. An iterative depth-first search, in record order.
    enum : uint8_t { kUnvisited, kOnPath, kDone };
    // Heights count objects along the longest chain: for A linking B linking C, C is 1, B is 2 and
    // A is 3.
    std::vector<uint8_t> state(mRecords.size(), kUnvisited);
    std::vector<size_t> height(mRecords.size(), 0);
    struct Frame {
        size_t record;
        size_t nextLink;
    };
    std::vector<Frame> path;
    for (size_t start = 0; start < mRecords.size(); ++start) {
        if (state[start] != kUnvisited)
            continue;
        path.push_back({start, 0});
        state[start] = kOnPath;
        while (!path.empty()) {
            Frame& frame = path.back();
            const StreamLink* link = mRecords[frame.record].link.get();
            if (!link || frame.nextLink == link->mLinkIDs.size()) {
                // Every object it links is done: its height is one more than theirs. Releasing,
                // saving and searching a graph recurse along its references, so it is bounded.
                size_t tallest = 0;
                for (size_t k = 0; link && k < link->mLinkIDs.size(); ++k) {
                    if (link->mLinkIDs[k] != 0)
                        tallest = std::max(tallest, height[mRecordOfID.find(link->mLinkIDs[k])->second]);
                }
                height[frame.record] = tallest + 1;
                if (height[frame.record] > MAX_REFERENCE_DEPTH)
                    return Fail("references nested too deeply");
                state[frame.record] = kDone;
                path.pop_back();
                continue;
            }
            uint32_t linkID = link->mLinkIDs[frame.nextLink++];
            if (linkID == 0)
                continue;
            auto found = mRecordOfID.find(linkID);
            if (found == mRecordOfID.end())
                return Fail("link to a missing object");
            // An object still on the path is an ancestor, so linking it closes a cycle; a
            // self-link is caught the same way.
            if (state[found->second] == kOnPath)
                return Fail("references form a cycle");
            // A finished object is not pushed again; its height is already known, so shared
            // objects are visited once.
            if (state[found->second] == kUnvisited) {
                state[found->second] = kOnPath;
                path.push_back({found->second, 0});
            }
        }
    }
    return true;
}

bool Stream::LinkObjects()
{
    // Links resolve in record order; every target already exists, so order does not matter for
    // correctness.
    for (Record& record : mRecords) {
        StreamLink* link = record.link.get();
        if (!link)
            continue;
        if (!link->GetObject()->Link(*this, link))
            return Fail("object could not be linked");
        // A Link that returned true may still have failed the load through ResolveLink.
        if (mFailed)
            return false;
        // A Link must take back every id its Load read, keeping reads and resolves paired.
        if (link->mNextLink != link->mLinkIDs.size())
            return Fail("object left links unresolved");
    }
    return true;
}

bool Stream::ResolveLink(StreamLink* link, const Rtti& type, Object*& object)
{
    object = nullptr;
    if (mFailed)
        return false;
    if (!link || link->mNextLink >= link->mLinkIDs.size())
        return Fail("more links resolved than read");
    uint32_t linkID = link->mLinkIDs[link->mNextLink++];
    if (linkID == 0)
        return true;
    auto found = mRecordOfID.find(linkID);
    if (found == mRecordOfID.end())
        return Fail("link to a missing object");
    StreamLink* target = mRecords[found->second].link.get();
    // The target's factory made no object on purpose, so the reference loads as empty.
    if (!target)
        return true;
    // IsDerived walks the base chain, so a link typed as a base class accepts any derived object.
    if (!target->GetObject()->IsDerived(type))
        return Fail("link to an object of the wrong type");
    object = target->GetObject();
    return true;
}

} // namespace Du3
