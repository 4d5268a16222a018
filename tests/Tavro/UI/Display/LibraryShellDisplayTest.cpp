#include "Tavro/UI/View/Library/View.Library.hpp"

#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Extension/Extension.Animation.hpp"
#include "Tavro/UI/Component/Component.DropView.hpp"
#include "Tavro/UI/View/Library/View.Library.Import.hpp"
#include "Tavro/UI/View/Library/View.Library.Panel.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/Compositor.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tavro {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Appearance;
using platform::ui::SystemColor;

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QColor over(QColor top, QColor bottom)
{
    auto a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a), top.blueF() * a + bottom.blueF() * (1 - a));
}

// The library's shell in a real window: its header and footer, an empty table in the
// scroll slot, and the import panel's controller over the header's import host.
class ImportPanelOnScreen : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        registerResources();
        registerStoryboards();
    }

    void TearDown() override
    {
        if (window)
            AnimationContext::setRecorder(*window, nullptr);
        for (auto const& open : platform::ui::Application::shared().windows())
            open->close();
    }

    void showLibrary(bool withTable = true)
    {
        window = platform::ui::Window::make(QRect(80, 80, 360, 420), platform::ui::styleMask::titled);
        AnimationContext::setRecorder(*window, [this](const AnimationContext::Record& record) { records.push_back(record); });
        parts = makeLibraryView();
        if (withTable) {
            table = new platform::ui::TableView;
            table->setFrameShape(QFrame::NoFrame);
            table->addTableColumn({ "item", 360, 20 });
            parts.view->setScrollView(table);
        }
        window->setContentView(parts.view);
        window->orderFront(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        panel = ImportPanelViewController::make(parts.importPanelView);
    }

    ImportView* importView() { return qobject_cast<ImportView*>(panel->controller()->view()); }

    bool settled()
    {
        auto* view = importView();
        return !AnimationContext::isAnimating(view, "dropWidth") && !AnimationContext::isAnimating(view, "dropHeight")
            && !AnimationContext::isAnimating(view, "bottomInset") && !view->isSizeActive();
    }

    std::vector<AnimationContext::Record> recorded(const char* property) const
    {
        std::vector<AnimationContext::Record> found;
        for (auto const& record : records) {
            if (record.property == property)
                found.push_back(record);
        }
        return found;
    }

    std::vector<QWidget*> arranged() const { return parts.importPanelView->stackView()->arrangedSubviews(); }

    std::vector<AnimationContext::Record> records;
    std::shared_ptr<platform::ui::Window> window;
    LibraryViewParts parts;
    platform::ui::TableView* table = nullptr;
    std::shared_ptr<ImportPanelViewController> panel;
};

TEST_F(ImportPanelOnScreen, ToggleGrowsTheDropViewToItsSizeInAQuarterSecond)
{
    showLibrary();
    EXPECT_FALSE(panel->isOpen());
    auto* view = importView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isHidden());
    int closedInset = table->contentInsets().top();
    records.clear();
    panel->toggle();
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(parts.importPanelView->controllers(), std::vector<LibraryPanelView::Controller> { panel->controller() });
    auto hint = view->dropView()->sizeHint();
    for (auto const& [property, end] : { std::pair { "dropWidth", hint.width() }, std::pair { "dropHeight", hint.height() } }) {
        auto found = recorded(property);
        ASSERT_EQ(found.size(), 1u) << property;
        EXPECT_EQ(found[0].start.toDouble(), 0) << property;
        EXPECT_EQ(found[0].end.toDouble(), end) << property;
        EXPECT_EQ(found[0].duration, 0.25) << property;
        EXPECT_EQ(found[0].curve, easingCurve(motari::TimingFunction::easeOut())) << property;
    }
    ASSERT_TRUE(support::pumpUntil([&] { return settled(); }, 60s));
    EXPECT_EQ(view->dropView()->size(), hint);
    EXPECT_FALSE(view->isHidden());
    EXPECT_GT(view->height(), hint.height());
    // The header holds the panel now: the rows start below it.
    ASSERT_TRUE(support::pumpUntil([&] { return table->contentInsets().top() == parts.view->headerContainerView()->height() + 1; }, 60s));
    EXPECT_GT(table->contentInsets().top(), closedInset);
    auto picture = window->grab().toImage();
    support::writeScreenshot(picture, "open");
    // The drop view's oval shows inside the header, and its outside the library background.
    auto drop = view->dropView();
    auto centre = drop->mapTo(window.get(), QPoint(drop->width() / 2, drop->height() / 2));
    auto background = platform::ui::systemColor(SystemColor::controlBackground, Appearance::aqua());
    background.setAlphaF(0.5);
    auto plain = over(background, Appearance::aqua().palette().color(QPalette::Window));
    EXPECT_FALSE(near(picture.pixelColor(centre), plain, 3));
}

TEST_F(ImportPanelOnScreen, ASecondToggleDuringTheOpeningClosesItForGood)
{
    showLibrary();
    auto* view = importView();
    panel->toggle();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(support::pumpUntil([&] { return clock.elapsed() >= 100; }, 60s));
    panel->toggle();
    EXPECT_FALSE(panel->isOpen());
    // The hide took over the show's animations.
    EXPECT_EQ(recorded("dropWidth").back().end.toDouble(), 0);
    EXPECT_TRUE(AnimationContext::isAnimating(view, "dropWidth"));
    ASSERT_TRUE(support::pumpUntil([&] { return view->isHidden() && arranged().empty(); }, 60s));
    EXPECT_TRUE(settled());
    EXPECT_TRUE(parts.importPanelView->controllers().empty());
    // The header gave the panel's room back.
    ASSERT_TRUE(support::pumpUntil([&] { return parts.importPanelView->height() == 0; }, 60s));
}

TEST_F(ImportPanelOnScreen, OutsideAWindowOpenAndCloseLandAtOnce)
{
    LibraryImportPanelView host;
    panel = ImportPanelViewController::make(&host);
    records.clear();
    panel->open();
    auto* view = importView();
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(view->isHidden());
    EXPECT_FALSE(view->isSizeActive());
    EXPECT_EQ(view->topInset(), 10);
    EXPECT_EQ(view->bottomInset(), 10);
    EXPECT_EQ(host.stackView()->arrangedSubviews(), std::vector<QWidget*> { view });
    panel->close();
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->topInset(), 0);
    EXPECT_TRUE(host.stackView()->arrangedSubviews().empty());
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(ImportPanelOnScreen, ScreenshotsOfTheLibraryShellLightAndDark)
{
    showLibrary(false);
    struct Case {
        Appearance appearance;
        const char* state;
    };
    for (auto const& test : { Case { Appearance::aqua(), "light" }, Case { Appearance::darkAqua(), "dark" } }) {
        platform::ui::setAppearance(window.get(), test.appearance);
        EXPECT_EQ(platform::ui::appearance(parts.view), test.appearance);
        auto picture = window->grab().toImage();
        support::writeScreenshot(picture, test.state);
        auto background = platform::ui::systemColor(SystemColor::controlBackground, test.appearance);
        background.setAlphaF(0.5);
        // Between header and footer, where the empty table lets the background through.
        auto expected = over(background, test.appearance.palette().color(QPalette::Window));
        auto middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        EXPECT_TRUE(near(middle, expected, 3)) << test.state << " " << middle.name().toStdString() << " " << expected.name().toStdString();
    }
}

// The half-transparent background is blended inside the window: on the screen, with a
// compositing manager or without, the list area shows the same colour.
TEST_F(ImportPanelOnScreen, OnTheScreenTheShellLooksAlikeWithAndWithoutACompositor)
{
    showLibrary(false);
    auto background = platform::ui::systemColor(SystemColor::controlBackground, Appearance::aqua());
    background.setAlphaF(0.5);
    auto expected = over(background, Appearance::aqua().palette().color(QPalette::Window));
    auto middle = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    auto shows = [&](const QString& state) {
        return support::pumpUntil([&] { return near(support::writeRootScreenshot(state).pixelColor(middle), expected, 3); }, 60s);
    };
    EXPECT_TRUE(shows("plain"));
    support::Compositor compositor;
    ASSERT_TRUE(compositor.started());
    EXPECT_TRUE(shows("composited"));
}

TEST_F(ImportPanelOnScreen, ScreenshotsOfTheFlatButtonAtRestAndHovered)
{
    auto holder = platform::ui::Window::make(QRect(80, 80, 160, 60), platform::ui::styleMask::titled);
    auto* content = new QWidget;
    auto* button = new FlatButton(content);
    button->setTitle("Import");
    button->resize(button->sizeHint());
    button->move(20, 20);
    holder->setContentView(content);
    holder->orderFront(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
    auto body = [&] { return button->grab().toImage().pixelColor(4, button->height() / 2); };
    support::writeScreenshot(*button, "rest");
    EXPECT_TRUE(near(body(), FlatButtonCell::bodyColor(false, false), 2));
    button->mouseEntered(platform::ui::TrackingEvent {});
    support::writeScreenshot(*button, "hovered");
    EXPECT_TRUE(near(body(), FlatButtonCell::bodyColor(true, false), 2));
}

}}
}
