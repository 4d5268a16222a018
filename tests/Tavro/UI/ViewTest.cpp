#include "Tavro/UI/View.hpp"

#include "Motari/Layer/Layer.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tavro::testing {

class Source : public ViewController {
    Q_OBJECT

public:
    Source() = default;
};

int made = 0;

class SegueTest : public support::WidgetTest {
protected:
    SegueTest()
    {
        made = 0;
        platform::ui::Storyboard::registerProvider("segue-test", [](platform::ui::Storyboard& storyboard) {
            using platform::ui::SegueDefinition;
            using platform::ui::SegueKind;
            storyboard.addScene("Source", [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<Source>(); },
                                { SegueDefinition { "tip", "Tip", SegueKind::show }, SegueDefinition { "help", "Tip", SegueKind::show },
                                  SegueDefinition { "", "Tip", SegueKind::show } });
            storyboard.addScene("Tip", [](platform::ui::Storyboard&) {
                ++made;
                return platform::ui::ViewController::make();
            });
        });
        source = platform::ui::Storyboard::named("segue-test")->instantiateControllerAs<Source>("Source");
    }

    std::shared_ptr<Source> source;
};

TEST_F(SegueTest, ASegueIsNotPerformedAgainWhileItsDestinationLives)
{
    source->performSegue("tip", nullptr);
    source->performSegue("tip", nullptr);
    EXPECT_EQ(made, 1);
    // Another identifier is independent; one without identifier is never held back.
    source->performSegue("help", nullptr);
    source->performSegue("", nullptr);
    source->performSegue("", nullptr);
    EXPECT_EQ(made, 4);

    // Dismissed: performed again.
    auto presented = source->presentedViewControllers();
    ASSERT_EQ(presented.size(), 4u);
    source->dismiss(presented.front());
    source->performSegue("tip", nullptr);
    EXPECT_EQ(made, 5);

    // Its window closed by the user: performed again.
    auto tip = source->presentedViewControllers().back();
    tip->view()->window()->close();
    tip.reset();
    source->performSegue("tip", nullptr);
    EXPECT_EQ(made, 6);
    for (const auto& child : source->presentedViewControllers())
        source->dismiss(child);
}

TEST_F(SegueTest, DismissingAnotherControllerStillReachesThePlatform)
{
    auto other = platform::ui::ViewController::make();
    source->present(other, platform::ui::PresentationStyle::window);
    source->performSegue("tip", nullptr);
    source->dismiss(other);
    EXPECT_EQ(source->presentedViewControllers().size(), 1u);
    source->performSegue("tip", nullptr);
    EXPECT_EQ(made, 1);
    source->dismiss(source->presentedViewControllers().front());
}

class ViewTest : public support::WidgetTest { };

TEST_F(ViewTest, AViewIgnoringTheMouseLetsClicksThroughToTheSiblingBelow)
{
    auto window = platform::ui::Window::make(QRect(50, 50, 200, 100), platform::ui::styleMask::borderless);
    auto* content = new QWidget;
    auto* below = new QPushButton("below", content);
    below->setGeometry(0, 0, 200, 100);
    auto* cover = new View(content);
    cover->setGeometry(0, 0, 200, 100);
    auto* coverChild = new QWidget(cover);
    coverChild->setGeometry(0, 0, 100, 100);
    window->setContentView(content);
    window->orderFront(nullptr);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });

    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(clicks, 0);
    cover->setIgnoresMouseEvents(true);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
    EXPECT_EQ(clicks, 2);
}

TEST_F(ViewTest, WantingALayerAttachesOneAndKeepsIt)
{
    View view;
    EXPECT_EQ(motari::Layer::of(&view), nullptr);
    view.setWantsLayer(true);
    auto layer = motari::Layer::of(&view);
    ASSERT_NE(layer, nullptr);
    view.setWantsLayer(true);
    EXPECT_EQ(motari::Layer::of(&view), layer);
    view.setWantsLayer(false);
    EXPECT_EQ(motari::Layer::of(&view), layer);
}

TEST_F(ViewTest, OverlapTestSaysWhetherAPointReachesTheView)
{
    QWidget loose;
    EXPECT_TRUE(overlapTest(loose, QPoint(1, 1)));

    auto window = platform::ui::Window::make(QRect(50, 50, 200, 100), platform::ui::styleMask::borderless);
    auto* content = new QWidget;
    auto* view = new QWidget(content);
    view->setGeometry(0, 0, 120, 100);
    auto* inner = new QWidget(view);
    inner->setGeometry(10, 10, 20, 20);
    auto* sibling = new QWidget(content);
    sibling->setGeometry(100, 0, 100, 100); // drawn above the view's right part
    window->setContentView(content);
    window->orderFront(nullptr);
    EXPECT_FALSE(overlapTest(*view, QPoint(15, 15)));
    EXPECT_FALSE(overlapTest(*view, QPoint(50, 50)));
    EXPECT_TRUE(overlapTest(*view, QPoint(110, 50)));
    EXPECT_TRUE(overlapTest(*view, QPoint(500, 50)));
}

TEST_F(ViewTest, TheViewsAppearanceIsCurrentOnlyWhileTheBlockRuns)
{
    QWidget view;
    platform::ui::setAppearance(&view, platform::ui::Appearance::darkAqua());
    auto before = platform::ui::Appearance::current();
    auto seen = appearance(view, [] { return platform::ui::Appearance::current(); });
    EXPECT_EQ(seen, platform::ui::Appearance::darkAqua());
    EXPECT_EQ(platform::ui::Appearance::current(), before);
    appearance(view, [] {
        platform::ui::Appearance::setCurrent(platform::ui::Appearance::vibrantLight());
        return 0;
    });
    EXPECT_EQ(platform::ui::Appearance::current(), before);
    EXPECT_THROW(appearance(view, []() -> int { throw std::runtime_error("no colour"); }), std::runtime_error);
    EXPECT_EQ(platform::ui::Appearance::current(), before);
}

}

#include "ViewTest.moc"
