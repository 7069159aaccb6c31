/*
 * Checks the runtime type records, the reference-counting Pointer, and the object tree with its
 * names, ids, controllers, deep copy and string dump. Each Rtti record links to a base record, and
 * IsDerived follows that chain. The test objects come from the stream fixtures, and
 * LiveCount::sLive is asserted to be zero at the start of the pointer test, so any test run before
 * it must leave no counted object alive. SearchTree builds one small tree of named nodes and a
 * controller, which the search and copy tests walk.
 */
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/object/StringTree.h"
#include "tests/support/StreamFixtures.h"

#include <gtest/gtest.h>

using Du3::Controller;
using Du3::Object;
using Du3::Pointer;
using Du3::Rtti;

namespace {

// A small hierarchy in the shape of the race states: two chains under one root, and a record
// without a base. The base of "Replay" is defined after it refers to it.
extern const Rtti kReplay;
const Rtti kState("State", nullptr);
const Rtti kWatcher("Watcher", &kState);
const Rtti kRacing("Racing", &kWatcher);
const Rtti kLiveRacing("LiveRacing", &kRacing);
// Only the address of kReplay is stored here, so the extern declaration above is enough to refer
// to it before its definition.
const Rtti kTvReplay("TvReplay", &kReplay);
const Rtti kReplay("Replay", &kWatcher);
const Rtti kLone("Lone", nullptr);

TEST(RttiTest, IsDerivedWalksTheBases)
{
    struct Case {
        const Rtti& type;
        const Rtti& base;
        bool derived;
    };
    // Every record counts as derived from itself, and the walk only goes toward the bases: Racing
    // is not derived from LiveRacing.
    const Case cases[] = {
        {kLiveRacing, kLiveRacing, true}, {kLiveRacing, kRacing, true}, {kLiveRacing, kWatcher, true},
        {kLiveRacing, kState, true},      {kLiveRacing, kReplay, false}, {kTvReplay, kReplay, true},
        {kTvReplay, kWatcher, true},      {kRacing, kLiveRacing, false}, {kLone, kLone, true},
        {kLone, kState, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type.IsDerived(c.base), c.derived) << c.type.GetName() << " / " << c.base.GetName();
    EXPECT_TRUE(kRacing.IsExactly(kRacing));
    // IsExactly compares against the record itself, not its bases.
    EXPECT_FALSE(kLiveRacing.IsExactly(kRacing));
}

TEST(RttiTest, ObjectsAnswerTheirRecords)
{
    Pointer<Object> controller = new TestController;
    EXPECT_STREQ(Object::TYPE.GetName(), "Object");
    EXPECT_STREQ(Controller::TYPE.GetName(), "Controller");
    EXPECT_TRUE(controller->IsDerived(Controller::TYPE));
    EXPECT_TRUE(controller->IsDerived(Object::TYPE));
    // The object's record derives from Controller without being Controller.
    EXPECT_FALSE(controller->IsExactly(Controller::TYPE));
    EXPECT_NE(Du3::DynamicCast<Controller>(controller.Get()), nullptr);
    EXPECT_EQ(Du3::DynamicCast<TestNode>(controller.Get()), nullptr);
    EXPECT_EQ(Du3::DynamicCast<TestNode>(static_cast<Object*>(nullptr)), nullptr);
}

TEST(PointerTest, CountsReferencesAndDeletesWithTheLast)
{
    ASSERT_EQ(LiveCount::sLive, 0);
    {
        Pointer<TestNode> first = new TestNode;
        EXPECT_EQ(first->GetReferences(), 1);
        // Copying into a Pointer of the base type shares the count, which becomes 2.
        Pointer<Object> second = first;
        EXPECT_EQ(first->GetReferences(), 2);
        Pointer<Object> moved = std::move(second);
        // Moving hands over the reference without adding one: the source becomes null and the
        // count stays 2.
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(first->GetReferences(), 2);
        first = nullptr;
        // Dropping first leaves moved as the only owner, and the object is still alive.
        EXPECT_EQ(LiveCount::sLive, 1);
        moved = moved.Get(); // self-assignment keeps it
        EXPECT_EQ(moved->GetReferences(), 1);
    }
    // Leaving the scope drops the last reference, which deletes the object.
    EXPECT_EQ(LiveCount::sLive, 0);
}

TEST(PointerTest, ReplacingTheOwnerOfTheNewObjectKeepsIt)
{
    Pointer<TestNode> holder = new TestNode;
    TestNode* child = new TestNode;
    holder->AttachChild(child);
    // holder is released after child is taken: child must outlive its former owner.
    Pointer<Object> slot = holder.Get();
    holder = nullptr;
    // slot holds the only reference to holder, and holder the only one to child. Taking child
    // before releasing holder is what keeps child alive: afterwards its count is 1 and only one
    // counted object remains, since holder was deleted.
    slot = child;
    EXPECT_EQ(child->GetReferences(), 1);
    EXPECT_EQ(LiveCount::sLive, 1);
}

// root -> [a -> [target], target2 named like target]; a has a controller named "c".
struct SearchTree {
    Pointer<TestNode> root = new TestNode;
    Pointer<TestNode> a = new TestNode;
    Pointer<TestNode> deep = new TestNode;
    Pointer<TestNode> later = new TestNode;
    Pointer<TestController> controller = new TestController;

    // root has the children a and later, in that order; a has the child deep and the controller,
    // and both deep and later are named target.
    SearchTree()
    {
        root->SetName("root");
        a->SetName("a");
        deep->SetName("target");
        later->SetName("target");
        controller->SetName("c");
        root->AttachChild(a);
        root->AttachChild(later);
        a->AttachChild(deep);
        a->SetController(controller);
    }
};

TEST(ObjectTest, SearchByNameIsDepthFirst)
{
    SearchTree tree;
    // The search checks the node itself and its controllers, then goes depth first, so deep under
    // the first child a is found before later, the second child.
    EXPECT_EQ(tree.root->GetObjectByName("target"), tree.deep.Get());
    EXPECT_EQ(tree.root->GetObjectByName("root"), tree.root.Get());
    EXPECT_EQ(tree.root->GetObjectByName("c"), tree.controller.Get());
    EXPECT_EQ(tree.root->GetObjectByName("none"), nullptr);
    std::vector<Object*> all;
    tree.root->GetAllObjectsByName("target", all);
    EXPECT_EQ(all, (std::vector<Object*>{tree.deep, tree.later}));
    EXPECT_EQ(tree.root->GetObjectByID(tree.later->GetID()), tree.later.Get());
    EXPECT_EQ(tree.root->GetObjectByID(tree.controller->GetID()), tree.controller.Get());
    // A search from a never reaches its parent root.
    EXPECT_EQ(tree.a->GetObjectByID(tree.root->GetID()), nullptr);
}

TEST(ObjectTest, ControllersBelongToOneObjectAndFormNoCycle)
{
    Pointer<TestNode> node = new TestNode;
    Pointer<TestNode> other = new TestNode;
    Pointer<TestController> first = new TestController;
    Pointer<TestController> second = new TestController;
    EXPECT_FALSE(node->SetController(nullptr));
    EXPECT_TRUE(node->SetController(first));
    // first already belongs to node, so other cannot take it.
    EXPECT_FALSE(other->SetController(first));
    EXPECT_FALSE(first->SetController(first));
    // A controller can itself take a controller, as first takes second here.
    EXPECT_TRUE(first->SetController(second));
    EXPECT_FALSE(second->SetController(first)) << "first controls node and second";
    EXPECT_EQ(first->GetObject(), node.Get());

    // While first is active the update runs and returns true; once first is inactive the call
    // returns false and first's update count stays at 1.
    EXPECT_TRUE(node->UpdateControllers(1.0));
    EXPECT_EQ(first->mUpdates, 1);
    first->SetActive(false);
    EXPECT_FALSE(node->UpdateControllers(2.0));
    EXPECT_EQ(first->mUpdates, 1);

    // Removal succeeds only once, clears the controller's owner and empties the slot, after which
    // another object may take the controller.
    EXPECT_TRUE(node->RemoveController(first));
    EXPECT_FALSE(node->RemoveController(first));
    EXPECT_EQ(first->GetObject(), nullptr);
    EXPECT_EQ(node->GetController(0), nullptr);
    EXPECT_TRUE(other->SetController(first));
    other = nullptr; // destroying the object detaches its controllers
    EXPECT_EQ(first->GetObject(), nullptr);
}

TEST(ObjectTest, CopyIsDeepAndKeepsSharing)
{
    Du3::Main::Initialize();
    SearchTree tree;
    // deep now has two parents, a and later.
    tree.later->AttachChild(tree.deep); // shared by a and later
    Pointer<Object> copy = tree.root->Copy();
    ASSERT_NE(copy, nullptr);
    // The new root is held only by copy.
    EXPECT_EQ(copy->GetReferences(), 1);
    EXPECT_NE(copy.Get(), tree.root.Get());
    std::vector<Object*> targets;
    copy->GetAllObjectsByName("target", targets);
    // Searching depth first yields deep under a, then later, then deep again under later. Those
    // are three hits, and the first and last are the same copied node, distinct from the original.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], targets[2]) << "the shared node is one object in the copy";
    EXPECT_NE(targets[0], tree.deep.Get());
    Object* copiedController = copy->GetObjectByName("c");
    ASSERT_NE(copiedController, nullptr);
    EXPECT_NE(copiedController, tree.controller.Get());
    // Renaming the copy leaves the original's name untouched.
    copy->SetName("male");
    EXPECT_EQ(tree.root->GetName(), "root");
}

TEST(ObjectTest, CopyOfATypeWithoutFactoryIsNull)
{
    Du3::Main::Initialize();
    Pointer<Object> plain = new Object;
    // With no factory for a plain Object, Copy returns null.
    EXPECT_EQ(plain->Copy(), nullptr);
}

TEST(ObjectTest, SaveStringsDescribeTheObjectAndItsParts)
{
    Pointer<TestNode> node = new TestNode;
    node->SetName("n");
    Pointer<Controller> controller = new TestController;
    node->SetController(controller);
    std::unique_ptr<Du3::StringTree> tree = node->SaveStrings();
    ASSERT_NE(tree, nullptr);
    // The first string of a tree node is a type label followed by the name in angle brackets. The
    // controller, whose name is empty, becomes a child that also carries its active flag.
    EXPECT_EQ(tree->GetString(0), "Object <n>");
    ASSERT_EQ(tree->GetChildQuantity(), 1);
    EXPECT_EQ(tree->GetChild(0)->GetString(0), "Controller <>");
    EXPECT_EQ(tree->GetChild(0)->GetString(1), "active = true");
    // Format puts each child on its own line, indented by two spaces.
    EXPECT_NE(tree->Format().View().find("\n  Controller <>\n"), std::string_view::npos);
}

} // namespace
