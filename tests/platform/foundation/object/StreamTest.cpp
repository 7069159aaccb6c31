/*
 * Saves object graphs to the stream's byte format and loads them back, checking that every field
 * kind survives, that the bytes follow the little-endian layout exactly, that shared links come
 * back as one object, and that controllers, files, truncated input, malformed input and over-deep
 * chains are handled. SetUp calls Main::Initialize, so the test factories are in the table before
 * any Load. TearDown checks that LiveCount::sLive is back to zero, so each test must release every
 * graph it builds. SaveTop is the common way from objects to bytes. StreamBytes writes hand-made
 * streams in which a single named field is wrong.
 */
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "tests/platform/foundation/object/StreamBytes.h"
#include "tests/support/StreamFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Du3::Object;
using Du3::Pointer;
using Du3::Stream;

namespace {

class StreamTest : public ::testing::Test {
protected:
    // Each test calls this. As RegistrationTest checks, only the first call runs the initializers,
    // so repeating it adds no factory twice.
    void SetUp() override { Du3::Main::Initialize(); }
    // TearDown runs after the test body's locals are destroyed, so any fixture object still
    // counted is held by a reference that outlived its Stream or graph.
    void TearDown() override { EXPECT_EQ(LiveCount::sLive, 0) << "fixture objects leaked"; }

    // Each object is inserted in the given order as a top-level object, and their link ids follow
    // from that order. The check is EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT
    // macros cannot be used in a function that returns a value, so a failed save still returns
    // whatever is in bytes.
    static std::vector<unsigned char> SaveTop(const std::vector<const Object*>& top)
    {
        Stream stream;
        for (const Object* object : top)
            stream.Insert(object);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(stream.Save(bytes));
        return bytes;
    }
};

// Fills each primitive with an edge value: the extremes of each integer width, negative zero, a
// double with no exact binary form, text holding a zero byte and a 0xff byte, wide text reaching
// past the 16-bit range, and float infinity and the smallest denormal.
Pointer<TestRecord> MakeRecord()
{
    Pointer<TestRecord> record = new TestRecord;
    record->SetName("record");
    record->mFlag = true;
    record->mInt8 = -128;
    record->mUint8 = 255;
    record->mInt16 = -32768;
    record->mUint16 = 65535;
    record->mInt32 = std::numeric_limits<int32_t>::min();
    record->mUint32 = 0xDEADBEEF;
    record->mInt64 = std::numeric_limits<int64_t>::min() + 1;
    record->mUint64 = 0x0123456789ABCDEFull;
    record->mFloat = -0.0f;
    record->mDouble = 1.0 / 3.0;
    record->mText = "bytes\0with zero";
    // Building the std::string with an explicit length of 4 keeps the zero byte and the 0xff byte,
    // which a plain C string would cut off at the zero.
    record->mText = String(std::string("a\0b\xff", 4));
    record->mWide = L"Zo\u00eb \u65e5\u672c \U0001F3BF";
    record->mFloats = {1.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    return record;
}

TEST_F(StreamTest, EveryPrimitiveSurvivesARoundTrip)
{
    Pointer<TestRecord> original = MakeRecord();
    std::vector<unsigned char> bytes = SaveTop({original});

    Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    ASSERT_EQ(loading.GetObjectCount(), 1);
    auto* copy = Du3::DynamicCast<TestRecord>(loading.GetObjectAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "record");
    EXPECT_EQ(copy->mFlag, true);
    EXPECT_EQ(copy->mInt8, original->mInt8);
    EXPECT_EQ(copy->mUint8, original->mUint8);
    EXPECT_EQ(copy->mInt16, original->mInt16);
    EXPECT_EQ(copy->mUint16, original->mUint16);
    EXPECT_EQ(copy->mInt32, original->mInt32);
    EXPECT_EQ(copy->mUint32, original->mUint32);
    EXPECT_EQ(copy->mInt64, original->mInt64);
    EXPECT_EQ(copy->mUint64, original->mUint64);
    // Negative zero compares equal to 0.0 under ==, so the sign bit is checked on its own.
    EXPECT_TRUE(std::signbit(copy->mFloat));
    // The comparison is exact: a third cannot be stored exactly, so any loss of bits in the round
    // trip shows up here.
    EXPECT_EQ(copy->mDouble, original->mDouble);
    EXPECT_EQ(copy->mText, original->mText);
    EXPECT_EQ(copy->mWide, original->mWide);
    EXPECT_EQ(copy->mFloats, original->mFloats);
    // MakeRecord leaves mspNext empty, and an empty link must load as null rather than as a new
    // object.
    EXPECT_EQ(copy->mspNext, nullptr);

    // Saving what was loaded gives the same bytes.
    EXPECT_EQ(SaveTop({copy}), bytes);
}

TEST_F(StreamTest, ValuesAreLittleEndianInTheDocumentedLayout)
{
    Pointer<TestNode> node = new TestNode;
    node->SetName("ab");
    std::vector<unsigned char> bytes = SaveTop({node});
    std::vector<unsigned char> expected = {
        'D', 'u', '3', 'S', 1, 0, 0, 0, // signature, format version
        1, 0, 0, 0, 1, 0, 0, 0,         // one top-level object: link id 1
        1, 0, 0, 0,                     // one object record
        9, 0, 0, 0, 'T', 'e', 's', 't', '.', 'N', 'o', 'd', 'e', // type name
        1, 0, 0, 0,                     // link id
        14, 0, 0, 0,                    // field bytes
        2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, // Object part: name, no controllers
        0, 0, 0, 0,                     // no children
    };
    // The expected bytes spell out the whole stream. Changing the header, the record framing or
    // the field order of Object or TestNode changes them.
    EXPECT_EQ(bytes, expected);
    // GetDiskUsed counts only the fields: 4 + 2 for the name "ab", 4 for the controller count and
    // 4 for the child count, which gives 14. This is the same number as the field-bytes word in
    // the record.
    EXPECT_EQ(node->GetDiskUsed(), 14);
}

TEST_F(StreamTest, WideTextIsUtf8AndNonScalarsBecomeReplacementCharacters)
{
    Pointer<TestRecord> record = new TestRecord;
    // The string holds é, a lone surrogate 0xD800 and 0x110000, which lies past the last Unicode
    // code point.
    record->mWide = std::wstring(L"\u00e9") + static_cast<wchar_t>(0xD800) + static_cast<wchar_t>(0x110000);
    // 4 bytes of length prefix, 2 for é in UTF-8, and 3 for each U+FFFD that stands in for the two
    // non-scalars: 4 + 2 + 3 + 3 = 12.
    EXPECT_EQ(Stream::SizeOf(record->mWide), 4 + 2 + 3 + 3);
    Pointer<Object> copy = record->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<TestRecord*>(copy.Get())->mWide, L"\u00e9\ufffd\ufffd");
}

TEST_F(StreamTest, SharedReferencesLoadAsOneObject)
{
    // root -> (a, b, empty); a -> shared; b -> shared; shared -> record -> record2
    Pointer<TestNode> root = new TestNode;
    Pointer<TestNode> a = new TestNode;
    Pointer<TestNode> b = new TestNode;
    Pointer<TestNode> shared = new TestNode;
    Pointer<TestRecord> record = MakeRecord();
    record->mspNext = new TestRecord;
    record->mspNext->SetName("second");
    root->SetName("root");
    a->SetName("a");
    b->SetName("b");
    shared->SetName("shared");
    root->AttachChild(a);
    root->AttachChild(b);
    // For TestNode, a null child keeps its slot. The loaded root must still have three children,
    // the last one null.
    root->AttachChild(nullptr);
    a->AttachChild(shared);
    b->AttachChild(shared);
    shared->AttachChild(record);
    Pointer<Object> second = new TestNode; // a second top-level object
    second->SetName("other");

    std::vector<unsigned char> bytes = SaveTop({root, second});
    Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    ASSERT_EQ(loading.GetObjectCount(), 2);
    auto* loadedRoot = Du3::DynamicCast<TestNode>(loading.GetObjectAt(0));
    ASSERT_NE(loadedRoot, nullptr);
    EXPECT_EQ(loading.GetObjectAt(1)->GetName(), "other");
    ASSERT_EQ(loadedRoot->mChildren.size(), 3u);
    EXPECT_EQ(loadedRoot->mChildren[2], nullptr);
    auto* loadedA = static_cast<TestNode*>(loadedRoot->mChildren[0].Get());
    auto* loadedB = static_cast<TestNode*>(loadedRoot->mChildren[1].Get());
    ASSERT_EQ(loadedA->mChildren.size(), 1u);
    ASSERT_EQ(loadedB->mChildren.size(), 1u);
    // Both a and b were saved with a link to shared, and after loading they point to one object,
    // not two.
    EXPECT_EQ(loadedA->mChildren[0].Get(), loadedB->mChildren[0].Get());
    // A count of exactly 2 shows that after loading only the two child links hold the shared node.
    EXPECT_EQ(loadedA->mChildren[0]->GetReferences(), 2);
    // GetObjectByName searches the whole subtree, so the record reached only through shared is
    // found from the root.
    auto* loadedRecord = Du3::DynamicCast<TestRecord>(loadedRoot->GetObjectByName("record"));
    ASSERT_NE(loadedRecord, nullptr);
    ASSERT_NE(loadedRecord->mspNext, nullptr);
    EXPECT_EQ(loadedRecord->mspNext->GetName(), "second");
    // Saving the loaded graph gives the same bytes. So link ids and record order depend only on
    // the graph and the order of the top-level objects.
    EXPECT_EQ(SaveTop({loadedRoot, loading.GetObjectAt(1)}), bytes);
}

TEST_F(StreamTest, ControllersAreSavedWithTheirObject)
{
    Pointer<TestNode> node = new TestNode;
    Pointer<TestController> controller = new TestController;
    controller->SetActive(false);
    ASSERT_TRUE(node->SetController(controller));
    Pointer<Object> copy = node->Copy();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetControllerQuantity(), 1);
    Du3::Controller* loaded = copy->GetController(0);
    EXPECT_TRUE(loaded->IsExactly(TestController::TYPE));
    // The loaded controller points back to the copy, not to the original node.
    EXPECT_EQ(loaded->GetObject(), copy.Get());
    EXPECT_FALSE(loaded->IsActive());
}

TEST_F(StreamTest, FilesRoundTrip)
{
    TempDir dir;
    Pointer<TestRecord> record = MakeRecord();
    Stream saving;
    saving.Insert(record);
    ASSERT_TRUE(saving.Save(String(dir.File("scene.wmof"))));
    Stream loading;
    ASSERT_TRUE(loading.Load(String(dir.File("scene.wmof"))));
    ASSERT_EQ(loading.GetObjectCount(), 1);
    EXPECT_EQ(static_cast<TestRecord*>(loading.GetObjectAt(0))->mWide, record->mWide);
    // A failed Load also drops the objects of the earlier successful load, so the count falls to
    // 0.
    EXPECT_FALSE(loading.Load(String(dir.File("missing.wmof"))));
    EXPECT_EQ(loading.GetObjectCount(), 0);
    EXPECT_FALSE(saving.Save(String(dir.File("no/such/folder/scene.wmof"))));

    // Nothing is written through a link planted beside the file.
    WriteFileBytes(dir.File("victim.txt"), "keep me");
    // again.wmof.tmp is a symbolic link to victim.txt, set up before the save to the file that
    // name sits beside.
    std::filesystem::create_symlink("victim.txt", dir.File("again.wmof.tmp"));
    ASSERT_TRUE(saving.Save(String(dir.File("again.wmof"))));
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
    // The listing still holds the link itself, so the save neither wrote through it nor left any
    // other file behind.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"again.wmof", "again.wmof.tmp", "scene.wmof", "victim.txt"}));
}

TEST_F(StreamTest, SaveRefusesAnObjectWhoseDiskSizeIsWrong)
{
    struct Miscounted : TestNode {
        // Reports one byte more than the fields actually written, so the declared field size no
        // longer matches the bytes written.
        int GetDiskUsed() const override { return TestNode::GetDiskUsed() + 1; }
    };
    Pointer<TestNode> node = new Miscounted;
    Stream stream;
    stream.Insert(node);
    // The output starts non-empty to show that a refused save leaves the vector as it was, neither
    // cleared nor partly written.
    std::vector<unsigned char> bytes = {1, 2, 3};
    EXPECT_FALSE(stream.Save(bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(StreamTest, EmptyReferencesAndObjectsThatLoadAsNothing)
{
    // A node whose children are an empty link (0) and a record whose factory makes no object;
    // the unloaded record is also listed at top level and left out there.
    StreamBytes stream = StreamBytes::Header({1, 2}, 2);
    // Child link 0 is the empty link. Link 2 names the record that loads as nothing.
    stream.Append(StreamBytes::Node(1, "root", {0, 2}));
    // Eight bytes of fields for a record whose factory makes no object; the loader must still step
    // over them.
    stream.Append(StreamBytes::Record("Test.Unloaded", 2, StreamBytes().U32(7).U32(8)));
    Stream loading;
    ASSERT_TRUE(loading.Load(stream.bytes));
    // Only the root counts, because top-level id 2 refers to the record that loaded as nothing.
    ASSERT_EQ(loading.GetObjectCount(), 1);
    auto* root = static_cast<TestNode*>(loading.GetObjectAt(0));
    ASSERT_EQ(root->mChildren.size(), 2u);
    EXPECT_EQ(root->mChildren[0], nullptr);
    EXPECT_EQ(root->mChildren[1], nullptr);
}

TEST_F(StreamTest, TruncationAtEveryByteIsRefused)
{
    Pointer<TestNode> root = new TestNode;
    Pointer<TestNode> child = new TestNode;
    Pointer<TestController> controller = new TestController;
    root->AttachChild(child);
    root->AttachChild(child);
    child->AttachChild(MakeRecord());
    child->SetController(controller);
    std::vector<unsigned char> bytes = SaveTop({root});
    // The originals built above are still alive, so the count before the loop is the baseline.
    // Each failed load must free everything it made before failing.
    int liveBefore = LiveCount::sLive;
    // Every prefix from empty up to one byte short is tried, so each field in turn is the one cut
    // off.
    for (size_t size = 0; size < bytes.size(); ++size) {
        Stream loading;
        EXPECT_FALSE(loading.Load(bytes.data(), size)) << "prefix of " << size << " bytes";
        EXPECT_EQ(loading.GetObjectCount(), 0);
        EXPECT_EQ(LiveCount::sLive, liveBefore) << "prefix of " << size << " bytes";
    }
    Stream loading;
    EXPECT_TRUE(loading.Load(bytes));
}

// Builds Test.Record fields in the order the loader reads them, with zero bytes matching the
// widths of the fixed-size fields after the flag. floatCount can claim floats that are never
// written, and next is the link stored for mspNext.
StreamBytes RecordFields(uint8_t flag, const std::string& wideUtf8, uint32_t next, int32_t floatCount = 0)
{
    StreamBytes fields = StreamBytes::ObjectPart("r");
    fields.U8(flag).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U32(0).U32(0);
    fields.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    fields.Text("").Text(wideUtf8).U32(static_cast<uint32_t>(floatCount));
    return fields.U32(next);
}

struct MalformedCase {
    const char* name;
    StreamBytes bytes;
};

// Most cases change one field of an otherwise valid stream. That keeps each refusal tied to the
// field named in the case.
std::vector<MalformedCase> MalformedCases()
{
    using B = StreamBytes;
    auto oneNode = [](const B& record) { return B::Header({1}, 1).Append(record); };
    std::vector<MalformedCase> cases;
    cases.push_back({"empty", B()});
    cases.push_back({"wrong signature", B().Raw("Du3X").U32(1).U32(0).U32(0)});
    cases.push_back({"unknown version", B().Raw("Du3S").U32(2).U32(0).U32(0)});
    cases.push_back({"top count past the end", B().Raw("Du3S").U32(1).U32(1000).U32(1)});
    // The header claims 0xFFFFFFFF records but only one follows.
    cases.push_back({"huge object count", B::Header({}, 0xFFFFFFFF).Append(B::Node(1, "", {}))});
    cases.push_back({"object count past the end", B::Header({1}, 2).Append(B::Node(1, "", {}))});
    cases.push_back({"type name length 0", B::Header({}, 1).U32(0).U32(1).U32(0)});
    cases.push_back({"type name too long", B::Header({}, 1).Text(std::string(256, 'x')).U32(1).U32(0)});
    cases.push_back({"unknown type name", oneNode(B::Record("Test.Missing", 1, B::ObjectPart("")))});
    cases.push_back({"object link id 0", B::Header({}, 1).Append(B::Node(0, "", {}))});
    cases.push_back({"link id used twice", B::Header({1}, 2).Append(B::Node(1, "", {})).Append(B::Node(1, "", {}))});
    cases.push_back({"field bytes past the end", oneNode(B().Text("Test.Node").U32(1).U32(100).Append(B::ObjectPart("")).U32(0))});
    // An extra word after the child count leaves 4 declared field bytes unread.
    cases.push_back({"fields longer than read", oneNode(B::Record("Test.Node", 1, B::ObjectPart("").U32(0).U32(0)))});
    cases.push_back({"fields shorter than read", oneNode(B::Record("Test.Node", 1, B::ObjectPart("")))});
    // The name claims 50 bytes while the record has only 8 field bytes.
    cases.push_back({"name longer than the fields", oneNode(B::Record("Test.Node", 1, B().U32(50).U32(0).U32(0)))});
    // 0xFFFFFFFF read as a signed count is -1.
    cases.push_back({"negative child count", oneNode(B::Record("Test.Node", 1, B::ObjectPart("").U32(0xFFFFFFFF)))});
    cases.push_back({"child count past the fields", oneNode(B::Record("Test.Node", 1, B::ObjectPart("").U32(1000)))});
    cases.push_back({"huge controller count", oneNode(B::Record("Test.Node", 1, B().Text("").U32(0x7FFFFFFF).U32(0)))});
    cases.push_back({"dangling link", oneNode(B::Node(1, "", {7}))});
    cases.push_back({"dangling controller link", oneNode(B::Node(1, "", {}, {7}))});
    // The record's next link points to a Test.Node where the field needs a Test.Record.
    cases.push_back({"wrong link type", B::Header({1}, 2).Append(B::Record("Test.Record", 1, RecordFields(0, "", 2))).Append(B::Node(2, "", {}))});
    cases.push_back({"controller link to a node", B::Header({1}, 2).Append(B::Node(1, "", {}, {2})).Append(B::Node(2, "", {}))});
    cases.push_back({"controller of two objects", B::Header({1, 2}, 3).Append(B::Node(1, "", {}, {3})).Append(B::Node(2, "", {}, {3})).Append(B::Controller(3))});
    cases.push_back({"controller listed twice", B::Header({1}, 2).Append(B::Node(1, "", {}, {2, 2})).Append(B::Controller(2))});
    cases.push_back({"reference cycle", B::Header({1}, 2).Append(B::Node(1, "", {2})).Append(B::Node(2, "", {1}))});
    cases.push_back({"object referencing itself", oneNode(B::Node(1, "", {1}))});
    // The controller names itself as its own controller, so a cycle exists with no node involved.
    cases.push_back({"cycle through a controller", B::Header({1}, 1).Append(B::Record("Test.Controller", 1, B::ObjectPart("", {1}).U8(1)))});
    cases.push_back({"trailing byte", oneNode(B::Node(1, "", {})).U8(0)});
    cases.push_back({"top-level link to a missing object", B::Header({2}, 1).Append(B::Node(1, "", {}))});
    cases.push_back({"top-level object listed twice", B::Header({1, 1}, 1).Append(B::Node(1, "", {}))});
    cases.push_back({"bool other than 0 and 1", oneNode(B::Record("Test.Record", 1, RecordFields(2, "", 0)))});
    cases.push_back({"malformed UTF-8", oneNode(B::Record("Test.Record", 1, RecordFields(0, "\xC3", 0)))});
    cases.push_back({"overlong UTF-8", oneNode(B::Record("Test.Record", 1, RecordFields(0, "\xC0\xAF", 0)))});
    cases.push_back({"UTF-8 surrogate", oneNode(B::Record("Test.Record", 1, RecordFields(0, "\xED\xA0\x80", 0)))});
    // A count of 1 << 28 floats would need 2^30 bytes, but the record has almost no field bytes.
    cases.push_back({"float count past the fields", oneNode(B::Record("Test.Record", 1, RecordFields(0, "", 0, 1 << 28)))});
    cases.push_back({"bad controller active flag", B::Header({1}, 2).Append(B::Node(1, "", {}, {2})).Append(B::Controller(2, 5))});
    return cases;
}

TEST_F(StreamTest, MalformedInputsAreRefusedWithoutLeaks)
{
    // Each case gets a fresh Stream. A live count of zero after each case shows that partly built
    // graphs are released on refusal.
    for (const MalformedCase& entry : MalformedCases()) {
        Stream loading;
        EXPECT_FALSE(loading.Load(entry.bytes.bytes)) << entry.name;
        EXPECT_EQ(loading.GetObjectCount(), 0) << entry.name;
        EXPECT_EQ(LiveCount::sLive, 0) << entry.name;
    }
}

// Releasing a graph recurses along its references, so a chain from outside input is bounded.
TEST_F(StreamTest, ReferenceChainsDeeperThanTheLimitAreRefused)
{
    // Node id links to id + 1 and the top level is node 1, so the chain's depth equals its length.
    auto chain = [](uint32_t length) {
        StreamBytes stream = StreamBytes::Header({1}, length);
        for (uint32_t id = 1; id <= length; ++id)
            stream.Append(StreamBytes::Node(id, "", id < length ? std::vector<uint32_t>{id + 1} : std::vector<uint32_t>{}));
        return stream;
    };
    // The same chain with its records from the leaf up: the depth does not depend on the order.
    auto reversed = [](uint32_t length) {
        // The top level is the last id and each node links to id - 1, so the records come from the
        // leaf upwards.
        StreamBytes stream = StreamBytes::Header({length}, length);
        for (uint32_t id = 1; id <= length; ++id)
            stream.Append(StreamBytes::Node(id, "", id > 1 ? std::vector<uint32_t>{id - 1} : std::vector<uint32_t>{}));
        return stream;
    };
    // One Stream is reused: each Load replaces the objects of the one before, whether it succeeds
    // or fails.
    Stream loading;
    // A chain of exactly MAX_REFERENCE_DEPTH loads, and one node more is refused. The same holds
    // in both record orders.
    EXPECT_TRUE(loading.Load(chain(Stream::MAX_REFERENCE_DEPTH).bytes));
    EXPECT_FALSE(loading.Load(chain(Stream::MAX_REFERENCE_DEPTH + 1).bytes));
    EXPECT_TRUE(loading.Load(reversed(Stream::MAX_REFERENCE_DEPTH).bytes));
    EXPECT_FALSE(loading.Load(reversed(Stream::MAX_REFERENCE_DEPTH + 1).bytes));
    EXPECT_EQ(LiveCount::sLive, 0);
}

TEST_F(StreamTest, AFailedLoadDropsTheObjectsOfTheLoadBefore)
{
    Pointer<TestNode> node = new TestNode;
    std::vector<unsigned char> bytes = SaveTop({node});
    // Dropping the original leaves only loaded objects in the live count.
    node = nullptr;
    Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    EXPECT_EQ(LiveCount::sLive, 1);
    // A trailing byte makes the same stream malformed.
    bytes.push_back(0);
    EXPECT_FALSE(loading.Load(bytes));
    EXPECT_EQ(loading.GetObjectCount(), 0);
    EXPECT_EQ(LiveCount::sLive, 0);
}

} // namespace

namespace {

// The fuzz corpus starts from well-formed streams; they must stay loadable as the format evolves.
TEST(StreamCorpusTest, CorpusStreamsLoad)
{
    // This test has no fixture, so it registers the factories itself.
    Du3::Main::Initialize();
    for (const char* name : {"graph", "polyline", "scene", "single", "sliced", "soundnode", "unloaded"}) {
        Stream loading;
        // The streams are read from the fuzz corpus folder in the source tree, found through
        // SKIRACE_SOURCE_DIR.
        EXPECT_TRUE(loading.Load(String(std::string(SKIRACE_SOURCE_DIR "/tests/fuzz/corpus/fuzz_object_stream/") + name))) << name;
        EXPECT_GE(loading.GetObjectCount(), 1) << name;
    }
    EXPECT_EQ(LiveCount::sLive, 0);
}

} // namespace
