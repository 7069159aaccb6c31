/*
 * Tests StreamLoader and StateLoading against scrambled .wmof scene files written into a temporary
 * folder. Each scene is a Du3::Stream of Marker objects whose one number shows which file and
 * which position an object came from. Without a TaskManager a loader reads and parses at once;
 * with one it stays pending across task updates. StateLoading collects loaders through AddLoaders
 * and, driven by tasks.Update and mode.Update, notifies once all of them are done.
 */
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/StateLoading.h"
#include "platform/engine/StreamLoader.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/object/Stream.h"
#include "runtime/Scramble.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A streamable object with one number, enough to tell files apart.
class Marker : public Du3::Object {
public:
    static const Du3::Rtti TYPE;
    const Du3::Rtti& GetType() const override { return TYPE; }
    // Reads the base part first and then the value, the order Save writes them in, so a saved
    // Marker loads back with its number.
    bool Load(Du3::Stream& stream, Du3::StreamLink* link) override
    {
        Object::Load(stream, link);
        stream.Read(mValue);
        return stream.IsOK();
    }
    bool Save(Du3::Stream& stream) const override
    {
        Object::Save(stream);
        stream.Write(mValue);
        return true;
    }
    // Adds four bytes for the int32_t value to what the base object reports.
    int GetDiskUsed() const override { return Object::GetDiskUsed() + 4; }
    int32_t mValue = 0;
};
const Du3::Rtti Marker::TYPE("Test.Marker", &Du3::Object::TYPE);

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory lets the stream build Markers by type name while loading. The root and the
        // scrambled setting make the loaders read this test's installed files.
        Du3::Stream::RegisterFactory(Marker::TYPE.GetName(), &Du3::StreamFactory<Marker>);
        std::filesystem::create_directories(mDir.Path() / "scene" / "a");
        KroSystem::GetFileIO().SetRoot(mDir.Path().string());
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Scrambled);
    }

    // Writes an installed (scrambled) scene file with markers of these values.
    void WriteScene(const std::string& name, std::vector<int> values)
    {
        std::vector<Du3::Pointer<Marker>> markers;
        Du3::Stream stream;
        for (int value : values) {
            markers.emplace_back(new Marker);
            markers.back()->mValue = value;
            stream.Insert(markers.back());
        }
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(stream.Save(bytes));
        std::string file = name + ".wmof";
        // Scrambled under the full .wmof name, which is the file the loader opens when given the
        // name without its extension.
        Scramble(file, bytes.data(), bytes.size());
        WriteFileBytes(mDir.File(file), std::string(bytes.begin(), bytes.end()));
    }

    static int Value(Du3::Object* object)
    {
        auto* marker = Du3::DynamicCast<Marker>(object);
        // Anything that is not a Marker reads as -1, a value no scene here holds.
        return marker ? marker->mValue : -1;
    }

    TempDir mDir;
};

TEST_F(LoadingTest, AtOnceWithoutATaskManager)
{
    WriteScene("scene/a/a", {7, 8});
    StreamLoader loader;
    ASSERT_TRUE(loader.Load("scene/a/a", KroSystem::GetFileIO(), nullptr));
    EXPECT_FALSE(loader.IsPending());
    EXPECT_TRUE(loader.LoadingFinished());
    ASSERT_EQ(loader.GetObjects().size(), 2u);
    EXPECT_EQ(Value(loader.GetObjects()[1]), 8);

    StreamLoader missing;
    // A missing file fails Load and leaves the loader unfinished. Bytes that are not a scrambled
    // stream fail too and yield no objects.
    EXPECT_FALSE(missing.Load("scene/none", KroSystem::GetFileIO(), nullptr));
    EXPECT_FALSE(missing.LoadingFinished());
    WriteFileBytes(mDir.File("scene/bad.wmof"), "not a stream");
    StreamLoader bad;
    EXPECT_FALSE(bad.Load("scene/bad", KroSystem::GetFileIO(), nullptr));
    EXPECT_TRUE(bad.GetObjects().empty());
}

TEST_F(LoadingTest, StepwiseWithAPendingFlag)
{
    WriteScene("scene/a/a", {3});
    TaskManager tasks;
    StreamLoader loader;
    ASSERT_TRUE(loader.Load("scene/a/a", KroSystem::GetFileIO(), &tasks));
    EXPECT_TRUE(loader.IsPending());
    EXPECT_FALSE(loader.Load("scene/a/a", KroSystem::GetFileIO(), &tasks));
    // The first update reads the file and the second parses it, so the loader stays pending until
    // the second.
    tasks.Update();
    EXPECT_TRUE(loader.IsPending());
    tasks.Update();
    EXPECT_FALSE(loader.IsPending());
    EXPECT_TRUE(tasks.IsEmpty());
    ASSERT_TRUE(loader.LoadingFinished());
    EXPECT_EQ(Value(loader.GetObjects()[0]), 3);

    // A loader that goes before its task leaves nothing dangling.
    auto early = std::make_unique<StreamLoader>();
    early->Load("scene/a/a", KroSystem::GetFileIO(), &tasks);
    early.reset();
    tasks.Flush();
}

// A loading state that queues three files, one of them missing.
class TestLoading : public StateLoading {
public:
    explicit TestLoading(Mode* mode) : StateLoading(mode) {}
    bool AddLoaders() override
    {
        mCalls += "AddLoaders ";
        // The repeated name and the missing file show that neither a repeat nor a failed file
        // holds back the notifications.
        AddLoader("scene/a/a");
        AddLoader("scene/b");
        AddLoader("scene/missing");
        AddLoader("scene/a/a");
        return true;
    }
    bool NotifyLoaded() override
    {
        mCalls += "NotifyLoaded ";
        return true;
    }
    void NotifyLoadingFinished() override { mCalls += "NotifyLoadingFinished "; }
    std::string mCalls;
};

TEST_F(LoadingTest, StateLoadingNotifiesInOrderOnceEverythingIsLoaded)
{
    WriteScene("scene/a/a", {1, 2});
    WriteScene("scene/b", {5});
    KroSystem system;
    TaskManager tasks;
    system.mpTaskManager = &tasks;
    // The global system is pointed at this local one, whose task manager is tasks. It is cleared
    // after the scope so that no later test sees the stack object.
    KroSystem::mpSystem = &system;
    {
        Mode mode;
        TestLoading loading(&mode);
        EXPECT_TRUE(loading.IsDerived(StateLoading::TYPE));
        EXPECT_TRUE(loading.IsDerived(ModeState::TYPE));
        mode.SetState(&loading);
        EXPECT_EQ(loading.mCalls, "AddLoaders ");
        int frames = 0;
        // The cap of 100 frames ends the loop if the notifications never come. Each frame runs the
        // tasks before the mode.
        while (loading.mCalls == "AddLoaders " && frames < 100) {
            tasks.Update();
            mode.Update(0.1);
            ++frames;
        }
        EXPECT_EQ(loading.mCalls, "AddLoaders NotifyLoaded NotifyLoadingFinished ");
        EXPECT_EQ(frames, 5);  // read and parse for each file; the missing one ends at its read
        // GetObject takes a position in the file's object list, 0 by default. A position past the
        // end, or a file that failed, gives nullptr.
        EXPECT_EQ(Value(loading.GetObject("scene/a/a", 1)), 2);
        EXPECT_EQ(Value(loading.GetObject("scene/b")), 5);
        EXPECT_EQ(loading.GetObject("scene/missing"), nullptr);
        EXPECT_EQ(loading.GetObject("scene/a/a", 2), nullptr);
        EXPECT_EQ(loading.GetObjectCount("scene/a/a"), 2);
        // Another frame after finishing calls neither notification again.
        mode.Update(0.1);
        EXPECT_EQ(loading.mCalls, "AddLoaders NotifyLoaded NotifyLoadingFinished ");
    }
    KroSystem::mpSystem = nullptr;
}

}
