#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Support/WidgetApplication.hpp"
#include "ui_TitleForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

// Outside any namespace, so that its class name reads plainly in the outlet message.
class TitleController : public platform::ui::ViewController {
    Q_OBJECT

public:
    platform::ui::Outlet<QLabel> titleLabel { this, "titleLabel" };
    platform::ui::Outlet<QLabel> detailLabel { this, "detailLabel" };
    int awakenings = 0;
    bool outletsSetWhenAwoken = false;

    void awakeFromNib() override
    {
        ++awakenings;
        outletsSetWhenAwoken = titleLabel && detailLabel;
    }
};

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

// A widget of the scene that checks, when woken, that its controller's outlets are in.
class CheckingLabel : public QLabel, public NibAwaking {
public:
    std::function<bool()> outletsReady;
    bool sawOutletsReady = false;
    void awakeFromNib() override { sawOutletsReady = outletsReady(); }
};

void registerTitleScene()
{
    Storyboard::registerProvider("Scenes", [](Storyboard& storyboard) {
        storyboard.addScene("Title", [](Storyboard&) {
            auto controller = ViewController::make<TitleController>();
            auto* view = new QWidget;
            auto* layout = new QVBoxLayout(view);
            auto* title = new CheckingLabel;
            auto* detail = new QLabel;
            layout->addWidget(title);
            layout->addWidget(detail);
            controller->setView(view);
            title->outletsReady = [raw = controller.get()] { return raw->titleLabel && raw->detailLabel; };
            controller->titleLabel.connect(title);
            controller->detailLabel.connect(detail);
            return controller;
        });
        storyboard.addScene("Form", [](Storyboard&) {
            auto controller = ViewController::make<TitleController>();
            auto* view = new QWidget;
            Ui::TitleForm form;
            form.setupUi(view);
            controller->setView(view);
            controller->titleLabel.connect(form.titleLabel);
            controller->detailLabel.connect(form.detailLabel);
            return controller;
        });
        storyboard.addScene("Bare", [](Storyboard&) { return ViewController::make<TitleController>(); });
    });
}

class SceneTest : public support::WidgetTest {
protected:
    SceneTest() { registerTitleScene(); }
};

TEST_F(SceneTest, AwakeFromNibRunsOnceEveryOutletOfTheSceneIsSet)
{
    auto controller = Storyboard::named("Scenes")->instantiateControllerAs<TitleController>("Title");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->awakenings, 1);
    EXPECT_TRUE(controller->outletsSetWhenAwoken);
    auto* label = dynamic_cast<CheckingLabel*>(controller->titleLabel.get());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->sawOutletsReady);
    EXPECT_EQ(controller->storyboard(), Storyboard::named("Scenes"));
}

TEST_F(SceneTest, AControllerKeepsItsStoryboardWhenTheNameIsRegisteredAnew)
{
    auto controller = Storyboard::named("Scenes")->instantiateControllerAs<TitleController>("Title");
    ASSERT_NE(controller, nullptr);
    const auto first = controller->storyboard();
    registerTitleScene();
    EXPECT_EQ(controller->storyboard(), first) << "its scenes and segues stay with it";
    EXPECT_NE(Storyboard::named("Scenes"), first) << "new instantiations use the new registration";
}

TEST_F(SceneTest, AScenesWidgetsMayComeFromADesignerForm)
{
    auto controller = Storyboard::named("Scenes")->instantiateControllerAs<TitleController>("Form");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->outletsSetWhenAwoken);
    EXPECT_EQ(controller->titleLabel.need().text(), "Recordings");
    EXPECT_EQ(controller->detailLabel->text(), "3 items");
}

TEST_F(SceneTest, EachInstantiationBuildsAFreshScene)
{
    auto storyboard = Storyboard::named("Scenes");
    auto first = storyboard->instantiateController("Title");
    auto second = storyboard->instantiateController("Title");
    EXPECT_NE(first, second);
}

TEST_F(SceneTest, AStoryboardAskedForByManyThreadsAtOnceOpensOnce)
{
    std::atomic<int> opened = 0;
    Storyboard::registerProvider("Shared", [&](Storyboard& storyboard) {
        ++opened;
        storyboard.addScene("Only", [](Storyboard&) { return ViewController::make(); });
    });
    std::atomic<bool> go = false;
    std::vector<std::shared_ptr<Storyboard>> seen(8);
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
        threads.emplace_back([&, index] {
            while (!go)
                std::this_thread::yield();
            seen[index] = Storyboard::named("Shared");
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(opened, 1);
    for (const auto& storyboard : seen)
        EXPECT_EQ(storyboard, seen.front());
}

TEST_F(SceneTest, TwoNibInstantiationsGiveDistinctObjects)
{
    Nib::registerProvider("Row", [](QObject*) { return std::vector<QObject*> { new QLabel, new QLabel }; });
    auto nib = Nib::named("Row");
    auto first = nib->instantiate(nullptr);
    auto second = nib->instantiate(nullptr);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[1], second[1]);
    qDeleteAll(first);
    qDeleteAll(second);
}

using SceneDeathTest = SceneTest;

TEST_F(SceneDeathTest, PackagingFaultsStopNamingWhatIsMissing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Storyboard::named("Scenes")->instantiateController("Nowhere"), "Storyboard Scenes has no scene 'Nowhere'\\.\n");
    EXPECT_DEATH(Nib::named("Absent"), "No nib named 'Absent'\\.\n");
    EXPECT_DEATH(Storyboard::named("Absent"), "No storyboard named 'Absent'\\.\n");
    EXPECT_DEATH(
        {
            auto controller = Storyboard::named("Scenes")->instantiateControllerAs<TitleController>("Bare");
            controller->titleLabel.need();
        },
        "Outlet 'titleLabel' of TitleController is not connected\\.\n");
}

}}
}

#include "SceneTest.moc"
