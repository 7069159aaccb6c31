#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "tests/platform/foundation/object/StreamBytes.h"

#include <gtest/gtest.h>

namespace {

int gRuns = 0;
void CountRun() { ++gRuns; }

// The fixture library's only registration is a static initialiser in a file nothing refers to;
// it runs here because the library is linked whole. Its factories enter the table only when the
// foundation's initializers run, and they run once.
TEST(RegistrationTest, FactoriesEnterWhenTheInitializersRun)
{
    StreamBytes stream = StreamBytes::Header({1}, 1).Append(StreamBytes::Node(1, "n", {}));
    Du3::Stream loading;
    EXPECT_EQ(Du3::Stream::FindFactory("Test.Node"), nullptr);
    EXPECT_FALSE(loading.Load(stream.bytes));

    Du3::Main::AddInitializer(&CountRun);
    Du3::Main::AddInitializer(&CountRun);
    Du3::Main::Initialize();
    Du3::Main::Initialize();
    EXPECT_EQ(gRuns, 1);
    EXPECT_NE(Du3::Stream::FindFactory("Test.Node"), nullptr);
    EXPECT_NE(Du3::Stream::FindFactory("Test.Record"), nullptr);
    EXPECT_EQ(Du3::Stream::FindFactory("Test.node"), nullptr);
    ASSERT_TRUE(loading.Load(stream.bytes));
    EXPECT_EQ(loading.GetObjectAt(0)->GetName(), "n");
    EXPECT_FALSE(Du3::Stream::RegisterFactory("Test.Node", &Du3::StreamFactory<Du3::Object>));
}

} // namespace
