#include "Tavro/UI/Component/Component.Button.hpp"
#include "Tavro/UI/Component/Component.hpp"

#include "Platform/UI/Storyboard.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using platform::ui::ImagePosition;

struct Layout {
    const char* name;
    QRectF bounds;
    QRectF platformImage;
    QRectF platformTitle;
    double titleText;
    double gap;
    QRectF image;
    QRectF title;
};

TEST(ButtonCellTest, ImageAndTitleAreCentredAsOneGroup)
{
    const Layout layouts[] = {
        { "text narrower than the rect", { 0, 0, 100, 24 }, { 6, 4.4, 16, 16 }, { 22, 3.6, 72, 17 }, 40.3, 5,
            { 19, 4, 16, 16 }, { 40, 4, 41, 17 } },
        { "text wider than the rect", { 0, 0, 100, 24 }, { 6, 4, 16, 16 }, { 22, 4, 50, 17 }, 80, 5,
            { 15, 4, 16, 16 }, { 36, 4, 50, 17 } },
        { "neither image nor title", { 0, 0, 101, 24 }, { 6, 4, 0, 0 }, { 6, 4, 0, 17 }, 0, 5,
            { 51, 4, 0, 0 }, { 51, 4, 0, 17 } },
        { "no gap", { 0, 0, 100, 24 }, { 6, 4, 16, 16 }, { 22, 4, 72, 17 }, 40, 0,
            { 22, 4, 16, 16 }, { 38, 4, 40, 17 } },
        { "the origin is not added", { 30, 10, 100, 24 }, { 36, 14, 16, 16 }, { 52, 14, 72, 17 }, 40.3, 5,
            { 19, 14, 16, 16 }, { 40, 14, 41, 17 } },
    };
    for (const auto& layout : layouts) {
        auto rects = ButtonCell::imageTitleRect(layout.bounds, layout.platformImage, layout.platformTitle, layout.titleText, layout.gap);
        EXPECT_EQ(rects.image, layout.image) << layout.name;
        EXPECT_EQ(rects.title, layout.title) << layout.name;
    }
}

class ComponentButtonTest : public support::WidgetTest {
protected:
    Button* makeButton(double gap)
    {
        auto* button = Button::make();
        auto cell = std::make_unique<ButtonCell>();
        cell->setProperty("iconLabelGap", gap);
        button->setCell(std::move(cell));
        QPixmap picture(16, 16);
        picture.fill(Qt::darkGreen);
        button->setImage(QIcon(picture), QSize(16, 16));
        button->setTitle("Record");
        button->setImagePosition(ImagePosition::imageLeft);
        button->resize(140, 32);
        return button;
    }
};

TEST_F(ComponentButtonTest, TheCellLaysOutImageLeftOnlyAndTheGapIsSetByName)
{
    std::unique_ptr<Button> button(makeButton(0));
    auto& cell = static_cast<ButtonCell&>(button->cell());
    EXPECT_EQ(cell.iconLabelGap(), 0);
    QRectF bounds = button->rect();
    auto image = cell.imageRect(bounds);
    auto title = cell.titleRect(bounds);
    EXPECT_EQ(title.left(), image.right());
    EXPECT_EQ(image.size(), QSizeF(16, 16));
    EXPECT_EQ(title.width(), std::ceil(cell.attributedTitleSize().width()));
    // The group sits in the middle of the button.
    EXPECT_LE(std::abs((image.left() - bounds.left()) - (bounds.right() - title.right())), 2.0);

    for (auto position : { ImagePosition::noImage, ImagePosition::imageOnly, ImagePosition::imageRight, ImagePosition::imageBelow,
             ImagePosition::imageAbove, ImagePosition::imageOverlaps, ImagePosition::imageLeading, ImagePosition::imageTrailing }) {
        button->setImagePosition(position);
        EXPECT_EQ(cell.imageRect(bounds), cell.platform::ui::ButtonCell::imageRect(bounds)) << static_cast<int>(position);
        EXPECT_EQ(cell.titleRect(bounds), cell.platform::ui::ButtonCell::titleRect(bounds)) << static_cast<int>(position);
    }
}

TEST_F(ComponentButtonTest, ADefaultCellKeepsFivePixelsBetweenImageAndTitle)
{
    ButtonCell cell;
    EXPECT_EQ(cell.iconLabelGap(), 5.0);
    EXPECT_EQ(cell.property("iconLabelGap").toDouble(), 5.0);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* five = makeButton(5);
    auto* none = makeButton(0);
    layout->addWidget(five);
    layout->addWidget(none);
    window.show();
    support::EventLoop::processPending();
    auto& cellFive = five->cell();
    QRectF bounds = five->rect();
    EXPECT_EQ(cellFive.titleRect(bounds).left() - cellFive.imageRect(bounds).right(), 5);
    support::writeScreenshot(window, "gap-5-and-0");
}

struct Hooked : Component {
    explicit Hooked(int seed) : value(seed) { }
    void initialize() override { seen.push_back(value); }
    int value;
    std::vector<int> seen;
};

struct HookedButton : Button {
    HookedButton() : ownTitle("set up") { }
    void initialize() override
    {
        ++calls;
        setTitle(ownTitle);
    }
    QString ownTitle;
    int calls = 0;
};

TEST_F(ComponentButtonTest, InitializeRunsOnceAfterTheSubclassIsWhole)
{
    std::unique_ptr<Hooked> component(Component::make<Hooked>(7));
    EXPECT_EQ(component->seen, std::vector<int> { 7 });

    platform::ui::Nib::registerProvider("hooked-button", [](QObject*) {
        auto* view = new QWidget;
        Button::make<HookedButton>()->setParent(view);
        return std::vector<QObject*> { view };
    });
    auto objects = platform::ui::Nib::named("hooked-button")->instantiate(nullptr);
    ASSERT_EQ(objects.size(), 1u);
    std::unique_ptr<QObject> scene(objects.front());
    auto* button = scene->findChild<HookedButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->calls, 1);
    EXPECT_EQ(button->title(), "set up");
}

}}
}
