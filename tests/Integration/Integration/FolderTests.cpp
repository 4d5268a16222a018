#include "Integration/Integration/Folder.hpp"

#include "Internal/Log/Logger.hpp"

#include <gtest/gtest.h>

using integration::Folder;

TEST(Folder, RebuiltFromStoredPaths)
{
    auto root = Folder::make("x", Folder::Path { "/" });
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(root->id(), "x");
    EXPECT_EQ(root->path(), "/");
    EXPECT_EQ(root->url(), "/");
    EXPECT_EQ(root->description(), "Folder(name: <ROOT>, children: 0)");
    EXPECT_FALSE(root->parent());

    auto b = Folder::make("id-b", Folder::Path { "/a/b" });
    EXPECT_EQ(b->name(), "b");
    EXPECT_EQ(b->id(), "id-b");
    EXPECT_EQ(b->path(), "/a/b");
    EXPECT_EQ(b->url(), "/a/b/");
    auto a = b->parent();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "a");
    EXPECT_FALSE(a->id());
    ASSERT_TRUE(a->parent());
    EXPECT_TRUE(a->parent()->isRoot());
    EXPECT_EQ(a->description(), "Folder(name: \"a\", children: 1)");

    auto bare = Folder::make(std::nullopt, Folder::Path { "a" });
    EXPECT_EQ(bare->path(), "a");
    EXPECT_FALSE(bare->parent());
}

TEST(Folder, EmptyInnerComponentsNeverMakeARootAChild)
{
    auto b = Folder::make(std::nullopt, Folder::Path { "/a//b" });
    EXPECT_EQ(b->path(), "b");
    EXPECT_FALSE(b->parent());
    auto parent = Folder::make(std::nullopt, "p");
    parent->addChild(Folder::make());
    EXPECT_TRUE(parent->children().empty());
}

TEST(Folder, ChildrenMoveAndStayUnique)
{
    auto first = Folder::make(std::nullopt, "first");
    auto second = Folder::make(std::nullopt, "second");
    auto child = Folder::make("c", "child");
    first->addChild(child)->addChild(child);
    EXPECT_EQ(first->children().size(), 1u);
    second->addChild(child);
    EXPECT_TRUE(first->children().empty());
    EXPECT_EQ(child->parent(), second);

    auto stranger = Folder::make(std::nullopt, "stranger");
    first->removeChild(child);
    EXPECT_EQ(child->parent(), second);

    auto other = Folder::make(std::nullopt, "other");
    second->addChild(other);
    second->setChildren({ other, child, Folder::make(std::nullopt, "new") }, true);
    auto children = second->children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], other);
    EXPECT_EQ(children[1], child);
    EXPECT_EQ(children[0]->parent(), second);
    EXPECT_TRUE(second->isLoaded());
    second->setChildren({});
    EXPECT_TRUE(second->isLoaded());
    EXPECT_FALSE(child->parent());

    // A folder never becomes its own descendant.
    auto top = Folder::make(std::nullopt, "top");
    auto below = Folder::make(std::nullopt, "below");
    top->addChild(below);
    below->addChild(top);
    EXPECT_TRUE(below->children().empty());
}

TEST(Folder, HierarchyDescription)
{
    auto root = Folder::make(std::nullopt, "", { Folder::make("1", "A", { Folder::make("2", "B"), Folder::make("3", "C") }), Folder::make("4", "D") });
    EXPECT_EQ(root->hierarchyDescription(),
        "Folder(name: <ROOT>, children: 2)\n"
        "  Folder(name: \"A\", children: 2)\n"
        "    Folder(name: \"B\", children: 0)\n"
        "    Folder(name: \"C\", children: 0)\n"
        "  Folder(name: \"D\", children: 0)");
}

TEST(Folder, AFolderPassedOnAloneKeepsItsPathAndTreesAreFreed)
{
    auto before = Folder::liveCount();
    {
        Folder::Handle leaf;
        {
            auto root = Folder::make();
            auto a = Folder::make(std::nullopt, "a");
            root->addChild(a);
            a->addChild(Folder::make("l", "leaf"));
            leaf = a->children().at(0);
        }
        EXPECT_EQ(leaf->path(), "/a/leaf");
        std::vector<Folder::Handle> rebuilt;
        for (int index = 0; index < 1000; ++index)
            rebuilt.push_back(Folder::make(std::to_string(index), Folder::Path { "/x/y/" + std::to_string(index) }));
        auto big = Folder::make();
        for (int index = 0; index < 100; ++index) {
            auto child = Folder::make(std::nullopt, "c" + std::to_string(index));
            for (int inner = 0; inner < 9; ++inner)
                child->addChild(Folder::make(std::nullopt, "d" + std::to_string(inner)));
            big->addChild(child);
        }
        EXPECT_GT(Folder::liveCount(), before + 4000);
    }
    EXPECT_EQ(Folder::liveCount(), before);
}
