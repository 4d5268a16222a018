// The reactive headers come before Qt's, which define `signals` as a keyword.
#include "Studio/Workspace/Selector/Selector.hpp"

#include "Studio/Workspace/Selector/Selector.Manager.Keyboard.hpp"
#include "Studio/Workspace/Selector/Selector.Manager.Mouse.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/EventMonitor.hpp"
#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/CursorImages.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/DoubleClick.hpp"
#include "Support/PointerDriver.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <chrono>
#include <optional>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using Attribute = SelectorMouseManager::Attribute;

// Shows nothing but a grey field; its intrinsic size is set by the test.
class TestVideo : public SelectorVideoUI {
public:
    QSizeF intrinsic {640, 480};
    QSizeF intrinsicContentSize() const override { return intrinsic; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(70, 90, 110)); }
};

// Outlines the selection it is given, as the crop view does.
class TestSelection : public SelectorSelectionUI {
public:
    using SelectorSelectionUI::SelectorSelectionUI;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!selection())
            return;
        const auto r = selection()->scaled();
        QPainter painter(this);
        painter.setPen(QPen(Qt::yellow, 2));
        painter.drawRect(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    }
};

class RecordingDelegate : public SelectorDelegate {
public:
    bool keyDown(Selector&, const platform::display::Event& event) override
    {
        keys.push_back(event.keyCode);
        return answer;
    }
    void reset() override { ++resets; }

    bool answer = true;
    std::vector<std::uint16_t> keys;
    int resets = 0;
};

// Counts the key presses that reach it.
class CountingField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

// A 640 × 480 window whose video (scale 1) is covered by the selection widget.
struct Scene {
    Scene()
    {
        window = platform::ui::Window::make(QRect(40, 40, 640, 500), platform::ui::styleMask::borderless);
        auto* content = new QWidget;
        window->setContentView(content);
        video = new TestVideo;
        video->setParent(content);
        video->setGeometry(0, 0, 640, 480);
        selection = new TestSelection(content);
        selection->setGeometry(0, 0, 640, 480);
        field = new CountingField(content);
        field->setGeometry(0, 480, 200, 20);
        window->orderFront(nullptr);
        // Exposed, as pointer moves reach only exposed windows.
        support::pumpUntil([&] { return window->isVisible() && !window->isOccluded(); }, 60s);
        selector = Selector::make();
        ui = std::make_shared<SelectorUI>(selection, video);
        selector->setUI(ui);
        selector->setSelection(petrin::Rect::make(100, 100, 200, 150));
        selector->setDelegate(delegate);
        selector->setEnabled(true);
    }
    ~Scene()
    {
        selector->setEnabled(false);
    }

    std::shared_ptr<platform::ui::Window> window;
    TestVideo* video = nullptr;
    TestSelection* selection = nullptr;
    CountingField* field = nullptr;
    std::shared_ptr<Selector> selector;
    std::shared_ptr<SelectorUI> ui;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

class SelectorTest : public support::WidgetTest { };

TEST_F(SelectorTest, TheSameRectangleTwiceSignalsAndUpdatesOnce)
{
    auto selector = Selector::make();
    std::vector<std::optional<petrin::Rect>> sent;
    selector->selectionSignal().observeValues([&](const std::optional<petrin::Rect>& value) { sent.push_back(value); });
    const auto rect = petrin::Rect::make(1, 2, 30, 40);
    selector->setSelection(rect);
    selector->setSelection(rect);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], rect);
    // The update reached the mouse manager although there is no UI.
    EXPECT_EQ(selector->mouseManager()->selection(), rect);
    selector->setSelection(std::nullopt);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(selector->mouseManager()->selection(), std::nullopt);
}

TEST_F(SelectorTest, InteractionSignalsOnlyChanges)
{
    auto selector = Selector::make();
    std::vector<std::optional<Selector::Interaction>> sent;
    selector->interactionSignal().observeValues([&](const std::optional<Selector::Interaction>& value) { sent.push_back(value); });
    selector->setInteraction(Selector::Interaction::drag);
    selector->setInteraction(Selector::Interaction::drag);
    selector->setInteraction(Selector::Interaction::resize);
    selector->setInteraction(std::nullopt);
    EXPECT_EQ(sent, (std::vector<std::optional<Selector::Interaction>> {Selector::Interaction::drag, Selector::Interaction::resize, std::nullopt}));
}

TEST_F(SelectorTest, ScalingGoesThroughBothWidgets)
{
    QWidget parent;
    TestVideo video;
    video.setParent(&parent);
    video.intrinsic = {320, 240};
    video.setGeometry(0, 0, 640, 480);
    TestSelection selection(&parent);
    selection.setGeometry(0, 0, 640, 480);
    auto ui = std::make_shared<SelectorUI>(&selection, &video);
    const Selector::Selection unscaled {ui, petrin::Rect::make(10, 20, 100, 50)};
    EXPECT_EQ(unscaled.scaled(), petrin::Rect::make(20, 40, 200, 100));
    auto back = Selector::Selection::make(ui, petrin::Rect::make(20, 40, 200, 100));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->unscaled, petrin::Rect::make(10, 20, 100, 50));
    EXPECT_FALSE(Selector::Selection::make(nullptr, petrin::Rect::make(20, 40, 200, 100)));

    // Offset widgets: the selection widget sits 30, 10 lower right of the video.
    selection.setGeometry(30, 10, 600, 460);
    EXPECT_EQ(unscaled.scaled(), petrin::Rect::make(-10, 30, 200, 100));

    // A video without width gives no unscaled rectangle; one without an intrinsic size scales by 1.
    video.setGeometry(0, 0, 0, 480);
    EXPECT_FALSE(Selector::Selection::make(ui, petrin::Rect::make(20, 40, 200, 100)));
    video.setGeometry(0, 0, 640, 480);
    video.intrinsic = {0, -1};
    EXPECT_EQ(Selector::Selection::make(ui, petrin::Rect::make(-10, 30, 200, 100))->unscaled, petrin::Rect::make(20, 40, 200, 100));
}

TEST_F(SelectorTest, TheWindowIsTheOneBothWidgetsShare)
{
    QWidget first;
    QWidget second;
    TestVideo video;
    TestSelection selection;
    SelectorUI ui(&selection, &video);
    EXPECT_EQ(ui.window(), nullptr);
    video.setParent(&first);
    EXPECT_EQ(ui.window(), nullptr);
    selection.setParent(&second);
    EXPECT_EQ(ui.window(), nullptr);
    selection.setParent(&first);
    EXPECT_EQ(ui.window(), &first);
    EXPECT_TRUE(ui == SelectorUI(&selection, &video));
    EXPECT_FALSE(ui == SelectorUI(&selection, nullptr));
}

TEST_F(SelectorTest, TheStateReachesTheUI)
{
    Scene scene;
    ASSERT_TRUE(scene.selection->selection());
    EXPECT_EQ(scene.selection->selection()->unscaled, petrin::Rect::make(100, 100, 200, 150));
    scene.selector->setInteraction(Selector::Interaction::resize);
    EXPECT_EQ(scene.selection->interaction(), Selector::Interaction::resize);

    // A new UI of the same widgets pushes again, though equal.
    scene.selection->setSelection(std::nullopt);
    scene.selector->setUI(std::make_shared<SelectorUI>(scene.selection, scene.video));
    EXPECT_TRUE(scene.selection->selection());
    scene.selection->setSelection(std::nullopt);
    scene.selector->setUI(scene.selector->ui());
    EXPECT_FALSE(scene.selection->selection());

    scene.selector->setSelection(std::nullopt);
    EXPECT_FALSE(scene.selection->selection());
    EXPECT_TRUE(*scene.selector == *scene.selector);
    EXPECT_FALSE(*scene.selector == *Selector::make());
}

TEST_F(SelectorTest, EnablingSwitchesTheFiveMonitors)
{
    auto selector = Selector::make();
    const auto before = platform::display::EventMonitor::localMonitorCount();
    selector->setEnabled(true);
    EXPECT_EQ(platform::display::EventMonitor::localMonitorCount(), before + 5);
    EXPECT_TRUE(selector->mouseManager()->isEnabled());
    EXPECT_TRUE(selector->keyboardManager()->isEnabled());
    selector->setEnabled(false);
    EXPECT_EQ(platform::display::EventMonitor::localMonitorCount(), before);
    EXPECT_EQ(platform::ui::Cursor::current(), platform::ui::Cursor::arrow());
}

class SelectorMouseManagerTest : public support::WidgetTest { };

TEST_F(SelectorMouseManagerTest, HitTests)
{
    const auto r = petrin::Rect::make(100, 100, 200, 150);
    const struct {
        petrin::Point p;
        std::optional<Attribute> expected;
    } cases[] = {
        {{104, 104}, Attribute::topLeft},
        {{200, 103}, Attribute::top},
        {{150, 103}, Attribute::top},
        {{150, 150}, Attribute::origin},
        {{93, 93}, std::nullopt},
        {{90, 90}, std::nullopt},
        {{95, 150}, Attribute::left},
        {{300, 250}, Attribute::bottomRight},
        {{296, 104}, Attribute::topRight},
        {{104, 246}, Attribute::bottomLeft},
        {{305, 200}, Attribute::right},
        {{150, 255}, Attribute::bottom},
        {{309, 175}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectorMouseManager::attribute(r, c.p), c.expected) << c.p.x << ", " << c.p.y;
    // A selection of at most 16 points has no inside: every press within reach grabs its border.
    const auto small = petrin::Rect::make(100, 100, 16, 16);
    for (double x = 92; x < 124; x += 1)
        for (double y = 92; y < 124; y += 1)
            EXPECT_NE(SelectorMouseManager::attribute(small, {x, y}), Attribute::origin) << x << ", " << y;
    // Just wider and higher, its inside is what lies 8 points in.
    EXPECT_EQ(SelectorMouseManager::attribute(petrin::Rect::make(100, 100, 20, 20), {110, 110}), Attribute::origin);
    EXPECT_NE(SelectorMouseManager::attribute(petrin::Rect::make(100, 100, 20, 20), {107, 110}), Attribute::origin);
}

TEST_F(SelectorMouseManagerTest, DragRules)
{
    const auto r = petrin::Rect::make(100, 100, 200, 150);
    const auto v = petrin::Rect::make(0, 0, 640, 480);
    const struct {
        Attribute attribute;
        petrin::Point q;
        petrin::Rect expected;
    } cases[] = {
        {Attribute::topLeft, {400, 400}, petrin::Rect::make(276, 226, 24, 24)},
        {Attribute::topLeft, {-50, 20}, petrin::Rect::make(0, 20, 300, 230)},
        {Attribute::topRight, {700, 50}, petrin::Rect::make(100, 50, 540, 200)},
        {Attribute::bottomLeft, {120, 900}, petrin::Rect::make(120, 100, 180, 380)},
        {Attribute::bottomRight, {50, 50}, petrin::Rect::make(100, 100, 24, 24)},
        {Attribute::left, {150, 0}, petrin::Rect::make(150, 100, 150, 150)},
        {Attribute::right, {900, 0}, petrin::Rect::make(100, 100, 540, 150)},
        {Attribute::top, {0, 240}, petrin::Rect::make(100, 226, 200, 24)},
        {Attribute::bottom, {0, 300}, petrin::Rect::make(100, 100, 200, 200)},
        {Attribute::origin, {-40, 30}, petrin::Rect::make(0, 30, 200, 150)},
        {Attribute::origin, {500, 400}, petrin::Rect::make(440, 330, 200, 150)},
        {Attribute::origin, {10, 20}, petrin::Rect::make(10, 20, 200, 150)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectorMouseManager::dragged(r, c.attribute, c.q, v), c.expected) << static_cast<int>(c.attribute);
    // The bounds win over the minimum, and a moved rectangle larger than the bounds shrinks to them.
    EXPECT_EQ(SelectorMouseManager::dragged(petrin::Rect::make(0, 0, 30, 30), Attribute::right, {0, 0}, petrin::Rect::make(0, 0, 10, 10)),
        petrin::Rect::make(0, 0, 10, 30));
    EXPECT_EQ(SelectorMouseManager::moveTo(petrin::Rect::make(0, 0, 800, 600), {5, 5}, v), v);
}

class SelectorMouseManagerSceneTest : public support::WidgetTest, protected Scene { };

TEST_F(SelectorMouseManagerSceneTest, ACornerDragResizesAndTheReleaseEndsIt)
{
    support::PointerDriver pointer(*selection);
    pointer.press({100, 100});
    EXPECT_EQ(selector->interaction(), Selector::Interaction::resize);
    pointer.drag({400, 400});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(276, 226, 24, 24));
    pointer.drag({50, 60});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(50, 60, 250, 190));
    EXPECT_EQ(selection->selection()->unscaled, petrin::Rect::make(50, 60, 250, 190));
    support::writeScreenshot(*window, "corner-dragged");
    pointer.release({50, 60});
    EXPECT_EQ(selector->interaction(), std::nullopt);
    EXPECT_FALSE(selector->mouseManager()->isSelecting());
}

TEST_F(SelectorMouseManagerSceneTest, TheInsideMovesWithinTheVideo)
{
    support::PointerDriver pointer(*selection);
    pointer.press({150, 150});
    EXPECT_EQ(selector->interaction(), Selector::Interaction::drag);
    pointer.drag({10, 160});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(0, 110, 200, 150));
    pointer.release({10, 160});
    EXPECT_EQ(selector->interaction(), std::nullopt);

    // The grabbed point keeps its offset from the origin.
    pointer.press({100, 200});
    pointer.drag({150, 200});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(50, 110, 200, 150));
    pointer.release({150, 200});
}

TEST_F(SelectorMouseManagerSceneTest, TheRightEdgeStopsAtTheVideo)
{
    support::PointerDriver pointer(*selection);
    // Grabbed 2 points inside the edge, so the pointer at 639 takes the edge to 641.
    pointer.press({298, 175});
    EXPECT_EQ(selector->interaction(), Selector::Interaction::resize);
    pointer.drag({639, 175});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(100, 100, 540, 150));
    pointer.release({639, 175});
}

TEST_F(SelectorMouseManagerSceneTest, APressOutOfReachChangesNothing)
{
    support::PointerDriver pointer(*selection);
    pointer.press({400, 400});
    EXPECT_TRUE(selector->mouseManager()->isSelecting());
    EXPECT_EQ(selector->interaction(), std::nullopt);
    pointer.drag({300, 300});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(100, 100, 200, 150));
    EXPECT_EQ(selector->interaction(), std::nullopt);
    pointer.release({300, 300});
}

TEST_F(SelectorMouseManagerSceneTest, AVideoWithoutWidthLeavesTheSelection)
{
    support::PointerDriver pointer(*selection);
    pointer.press({100, 100});
    video->setGeometry(0, 0, 0, 480);
    pointer.drag({50, 50});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(100, 100, 200, 150));
    pointer.release({50, 50});
}

TEST_F(SelectorMouseManagerSceneTest, ADoubleClickResetsWithoutSelecting)
{
    support::PointerDriver pointer(*selection);
    pointer.press({150, 150});
    pointer.release({150, 150});
    support::doubleClick(selection, Qt::LeftButton, QPoint(150, 150));
    EXPECT_EQ(delegate->resets, 1);
    EXPECT_FALSE(selector->mouseManager()->isSelecting());
    EXPECT_EQ(selector->interaction(), std::nullopt);
}

TEST_F(SelectorMouseManagerSceneTest, PressesElsewhereChangeNothing)
{
    // Outside the selection widget, in the same window.
    {
        support::PointerDriver pointer(*field);
        pointer.press({5, 5});
        EXPECT_FALSE(selector->mouseManager()->isSelecting());
        pointer.release({5, 5});
    }
    // In another window.
    auto other = platform::ui::Window::make(QRect(700, 40, 200, 200), platform::ui::styleMask::borderless);
    auto* content = new QWidget;
    other->setContentView(content);
    other->orderFront(nullptr);
    support::pumpUntil([&] { return other->isVisible(); }, 60s);
    support::PointerDriver pointer(*content);
    pointer.press({100, 100});
    pointer.drag({150, 150});
    EXPECT_FALSE(selector->mouseManager()->isSelecting());
    EXPECT_EQ(selector->selection(), petrin::Rect::make(100, 100, 200, 150));
    pointer.release({150, 150});
}

TEST_F(SelectorMouseManagerSceneTest, DisablingEndsThePressAndGivesTheCursorBack)
{
    support::PointerDriver pointer(*selection);
    pointer.press({100, 100});
    EXPECT_EQ(selector->interaction(), Selector::Interaction::resize);
    EXPECT_NE(platform::ui::Cursor::current(), platform::ui::Cursor::arrow());
    selector->setEnabled(false);
    EXPECT_EQ(selector->interaction(), std::nullopt);
    EXPECT_FALSE(selector->mouseManager()->isSelecting());
    EXPECT_EQ(platform::ui::Cursor::current(), platform::ui::Cursor::arrow());
    pointer.drag({50, 50});
    EXPECT_EQ(selector->selection(), petrin::Rect::make(100, 100, 200, 150));
    pointer.release({50, 50});
    pointer.press({150, 150});
    EXPECT_FALSE(selector->mouseManager()->isSelecting());
    pointer.release({150, 150});
}

TEST_F(SelectorMouseManagerSceneTest, TheCursorShowsWhatAPressWouldGrab)
{
    const auto arrow = [](const char* name) {
        const auto image = platform::ui::cursorImage(name);
        EXPECT_EQ(image.width() % 2, 0);
        return name;
    };
    const struct {
        QPoint at;
        const char* image;
        bool openHand;
    } cases[] = {
        {{100, 100}, arrow("Cursor.Arrow.TopLeftBottomRight"), false},
        {{300, 100}, arrow("Cursor.Arrow.TopRightBottomLeft"), false},
        {{100, 175}, arrow("Cursor.Arrow.LeftRight"), false},
        {{150, 250}, arrow("Cursor.Arrow.TopBottom"), false},
        {{200, 175}, nullptr, true},
        {{400, 400}, nullptr, false},
    };
    support::PointerDriver pointer(*selection);
    for (const auto& c : cases) {
        pointer.drag(c.at);
        QTest::mouseMove(selection, c.at);
        const auto current = platform::ui::Cursor::current();
        if (c.openHand)
            EXPECT_EQ(current, platform::ui::Cursor::openHand());
        else if (!c.image)
            EXPECT_EQ(current, platform::ui::Cursor::arrow());
        else {
            const auto cursor = current.qCursor();
            const auto expected = platform::ui::cursorImage(c.image);
            EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(expected.format()), expected) << c.image;
            EXPECT_EQ(cursor.hotSpot(), QPoint(expected.width() / 2, expected.height() / 2)) << c.image;
        }
    }
}

class SelectorKeyboardManagerTest : public support::WidgetTest, protected Scene { };

TEST_F(SelectorKeyboardManagerTest, TheDelegateDecidesWhichKeysAreConsumed)
{
    field->setFocus();
    const struct {
        Qt::Key key;
        bool answer;
        bool reachesField;
    } cases[] = {
        {Qt::Key_Return, true, false},
        {Qt::Key_Escape, true, false},
        {Qt::Key_A, false, true},
        {Qt::Key_Return, false, true},
    };
    for (const auto& c : cases) {
        delegate->answer = c.answer;
        const int before = field->presses;
        const auto asked = delegate->keys.size();
        QTest::keyClick(field, c.key);
        EXPECT_EQ(field->presses - before, c.reachesField ? 1 : 0) << c.key;
        EXPECT_EQ(delegate->keys.size(), asked + 1) << c.key;
    }

    // Another window's keys never reach the delegate.
    auto other = platform::ui::Window::make(QRect(700, 40, 200, 200), platform::ui::styleMask::borderless);
    auto* otherField = new CountingField;
    other->setContentView(otherField);
    other->orderFront(nullptr);
    support::pumpUntil([&] { return other->isVisible(); }, 60s);
    delegate->answer = true;
    const auto asked = delegate->keys.size();
    QTest::keyClick(otherField, Qt::Key_Return);
    EXPECT_EQ(otherField->presses, 1);
    EXPECT_EQ(delegate->keys.size(), asked);

    // Disabled, nothing is asked.
    selector->setEnabled(false);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(delegate->keys.size(), asked);
}

}}
