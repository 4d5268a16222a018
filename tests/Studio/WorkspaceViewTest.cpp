// The reactive headers name parameters `signals`: they come before any Qt header.
#include "CompositionFixture.hpp"
#include "MovieFixture.hpp"
#include "LargeCompositionFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Output/Player.hpp"
#include "Studio/UI/Component/Color.hpp"
#include "Studio/UI/View/Workspace/CropView.hpp"
#include "Studio/UI/View/Workspace/EditorView.hpp"
#include "Studio/UI/View/Workspace/PlayerView.hpp"
#include "Studio/UI/View/Workspace/WorkspaceView.hpp"
#include "Studio/Workspace/Editor/Editor.hpp"

#include "Platform/Foundation/SerialQueue.hpp"

#include "Petrin/AppKit/View.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using studioTest::largeComposition;
using petrin::LayoutAttribute;
using petrin::LayoutRelation;

// Lets the player's queues finish what they were given, as the platform view's tests do.
void settle(Player& player)
{
    for (int round = 0; round < 4; ++round) {
        if (auto queue = player.timeObserverQueue())
            queue->sync([] { });
        player.playbackQueue()->sync([] { });
    }
}

// What a widget draws over a transparent image, without any background of its own.
QImage drawing(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

bool near(const QColor& color, int red, int green, int blue, int tolerance = 8)
{
    return std::abs(color.red() - red) <= tolerance && std::abs(color.green() - green) <= tolerance
        && std::abs(color.blue() - blue) <= tolerance;
}

struct ConstraintRecord {
    LayoutAttribute attribute;
    LayoutRelation relation;
    bool toItself;
    double multiplier;
    double constant;
    double priority;
    friend bool operator==(const ConstraintRecord&, const ConstraintRecord&) = default;
};

std::vector<ConstraintRecord> records(const petrin::Constraints& constraints)
{
    std::vector<ConstraintRecord> result;
    for (const auto& c : constraints)
        result.push_back({c->firstAttribute(), c->relation(), c->secondItem() == c->firstItem(), c->multiplier(), c->constant(), c->priority()});
    return result;
}

std::vector<ConstraintRecord> expectedRecords(double width, double height)
{
    return {
        {LayoutAttribute::width, LayoutRelation::equal, false, 1, width, 250},
        {LayoutAttribute::width, LayoutRelation::lessThanOrEqual, false, 1, width, 1000},
        {LayoutAttribute::height, LayoutRelation::equal, false, 1, height, 250},
        {LayoutAttribute::height, LayoutRelation::lessThanOrEqual, false, 1, height, 1000},
        {LayoutAttribute::height, LayoutRelation::equal, true, height / width, 0, 1000},
    };
}

// Records the wheel and key events that reach it.
class RecordingParent : public QWidget {
public:
    struct Wheel {
        QPointF globalPosition;
        QPoint angleDelta;
        Qt::KeyboardModifiers modifiers;
    };
    struct Key {
        QEvent::Type type;
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<Wheel> wheels;
    std::vector<Key> keys;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        wheels.push_back({event->globalPosition(), event->angleDelta(), event->modifiers()});
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back({event->type(), event->key(), event->text(), event->modifiers()});
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        keys.push_back({event->type(), event->key(), event->text(), event->modifiers()});
        event->accept();
    }
};

class WorkspacePlayerViewTest : public support::WidgetTest {
protected:
    RecordingParent parent;
    PlayerView* view = new PlayerView(&parent);
};

TEST_F(WorkspacePlayerViewTest, SizesWithoutAreaRemoveTheConstraints)
{
    const QSizeF platformSize = QSizeF(view->QWidget::sizeHint());
    for (const auto& size : {petrin::Size {0, 0}, petrin::Size {0, 480}, petrin::Size {-1, 480}, petrin::Size {640, 0}}) {
        view->updateSize(petrin::Size {640, 480});
        ASSERT_TRUE(view->aspectConstraints());
        const auto installed = *view->aspectConstraints();
        view->updateSize(size);
        EXPECT_EQ(view->size(), std::nullopt) << size.width << " × " << size.height;
        EXPECT_EQ(view->aspectConstraints(), std::nullopt);
        EXPECT_TRUE(petrin::constraints(*view).empty());
        for (const auto& constraint : installed)
            EXPECT_FALSE(constraint->isActive());
        EXPECT_EQ(view->intrinsicContentSize(), platformSize);
        EXPECT_EQ(view->sizeHint(), view->QWidget::sizeHint());
    }
}

TEST_F(WorkspacePlayerViewTest, TheSameSizeTwiceInstallsTheConstraintsOnce)
{
    view->updateSize(petrin::Size {640, 480});
    ASSERT_TRUE(view->aspectConstraints());
    const auto first = *view->aspectConstraints();
    EXPECT_EQ(records(first), expectedRecords(640, 480));
    EXPECT_EQ(petrin::constraints(*view), first) << "the view holds the five, once each";

    view->updateSize(petrin::Size {640, 480});
    ASSERT_TRUE(view->aspectConstraints());
    EXPECT_EQ(*view->aspectConstraints(), first) << "the very same constraint objects";
    EXPECT_EQ(petrin::constraints(*view), first);
    EXPECT_EQ(view->intrinsicContentSize(), QSizeF(640, 480));
    EXPECT_EQ(view->sizeHint(), QSize(640, 480));
}

TEST_F(WorkspacePlayerViewTest, ANewSizeReplacesAllFiveConstraints)
{
    view->updateSize(petrin::Size {640, 480});
    const auto landscape = *view->aspectConstraints();
    view->updateSize(petrin::Size {480, 640});
    ASSERT_TRUE(view->aspectConstraints());
    const auto portrait = *view->aspectConstraints();
    EXPECT_EQ(records(portrait), expectedRecords(480, 640));
    for (const auto& old : landscape) {
        EXPECT_FALSE(old->isActive());
        for (const auto& current : portrait)
            EXPECT_NE(old, current);
    }
    for (const auto& current : portrait)
        EXPECT_TRUE(current->isActive());
    EXPECT_EQ(petrin::constraints(*view), portrait);
    const QRect frame = WorkspaceView::playerFrame(QRect(0, 0, 1000, 1000), {}, view->intrinsicContentSize());
    EXPECT_EQ(frame, QRect(260, 180, 480, 640)) << "taller than wide";
}

TEST_F(WorkspacePlayerViewTest, ThePlayerChoosesTheSizeAndNoneRemovesIt)
{
    auto composition = largeComposition();
    ASSERT_NE(composition, nullptr);
    composition->setSize(Size(300.0, 200.0, 2.0));
    auto player = Player::make();
    player->setComposition(composition);

    view->setPlayer(player);
    EXPECT_EQ(view->size(), (petrin::Size {300, 200})) << "the density is dropped";
    ASSERT_TRUE(view->aspectConstraints());
    EXPECT_EQ(records(*view->aspectConstraints()), expectedRecords(300, 200));

    player->setPresentation(VideoPresentation::edit(VideoPresentation::Edit::crop));
    EXPECT_EQ(view->size(), (petrin::Size {640, 480})) << "changes arrive while subscribed";

    // Another kind of player: the size of what it presents.
    auto plain = platform::media::MediaPlayer::make();
    plain->replaceCurrentItem(Player::makePlayerItem(*composition, VideoPresentation::play()));
    view->setPlayer(plain);
    EXPECT_EQ(view->size(), (petrin::Size {600, 400}));

    view->setPlayer(nullptr);
    EXPECT_EQ(view->size(), std::nullopt);
    EXPECT_EQ(view->aspectConstraints(), std::nullopt);
    EXPECT_TRUE(petrin::constraints(*view).empty());

    player->setPresentation(VideoPresentation::play());
    EXPECT_EQ(view->size(), std::nullopt) << "the old player is no longer followed";
    settle(*player);
}

TEST_F(WorkspacePlayerViewTest, WheelAndKeyEventsReachTheParentUnchanged)
{
    parent.resize(200, 200);
    view->setGeometry(20, 30, 100, 80);
    const QPointF global = view->mapToGlobal(QPointF(10, 12));
    QWheelEvent wheel(QPointF(10, 12), global, QPoint(0, 0), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
        Qt::NoScrollPhase, false);
    // As the window system delivers it: only such a wheel event travels on to the parent.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(view, &wheel);
    ASSERT_EQ(parent.wheels.size(), 1u);
    EXPECT_EQ(parent.wheels[0].globalPosition, global);
    EXPECT_EQ(parent.wheels[0].angleDelta, QPoint(0, -120));
    EXPECT_EQ(parent.wheels[0].modifiers, Qt::ShiftModifier);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    ASSERT_EQ(parent.keys.size(), 2u);
    EXPECT_EQ(parent.keys[0].type, QEvent::KeyPress);
    EXPECT_EQ(parent.keys[1].type, QEvent::KeyRelease);
    for (const auto& key : parent.keys) {
        EXPECT_EQ(key.key, Qt::Key_Space);
        EXPECT_EQ(key.text, QStringLiteral(" "));
        EXPECT_EQ(key.modifiers, Qt::ControlModifier);
    }
}

// A player view whose video bounds the test sets, counting who follows them.
class TestVideo : public PlayerView {
public:
    using PlayerView::PlayerView;
    QRectF videoBounds() const override { return bounds; }
    void setBounds(const QRectF& value)
    {
        bounds = value;
        noteVideoBounds();
    }
    QRectF bounds;
    int followers = 0;

protected:
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&platform::ui::PlayerView::videoBoundsChanged))
            ++followers;
    }
};

class CountingCropView : public CropView {
public:
    using CropView::CropView;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        CropView::paintEvent(event);
    }
};

// A crop view over a 640 × 480 video at the same origin, so scaled equals unscaled.
class CropViewTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        host.resize(700, 540);
        video->setGeometry(0, 0, 640, 480);
        video->updateSize(petrin::Size {640, 480});
        crop->setGeometry(0, 0, 700, 540);
        ui = std::make_shared<SelectorUI>(crop, video);
    }

    Selector::Selection selection(const petrin::Rect& rect) const { return Selector::Selection {ui, rect}; }

    QWidget host;
    TestVideo* video = new TestVideo(&host);
    CountingCropView* crop = new CountingCropView(&host);
    std::shared_ptr<SelectorUI> ui;
};

bool isShield(const QColor& color)
{
    return color.red() == 0 && color.green() == 0 && color.blue() == 0 && std::abs(color.alpha() - 85) <= 1;
}

bool isWhite(const QColor& color)
{
    return color == QColor(255, 255, 255, 255);
}

TEST_F(CropViewTest, WithoutASelectionNothingIsDrawn)
{
    crop->setInteraction(Selector::Interaction::resize);
    const QImage image = drawing(*crop);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << ", " << y;
    }
    EXPECT_EQ(crop->player(), nullptr);
}

TEST_F(CropViewTest, HandleLengthsFollowTheShorterSide)
{
    const struct {
        double shorter;
        double length;
    } cases[] = {{0, 2}, {10, 7}, {35, 19}, {36, 20}, {200, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(CropView::handleLength({c.shorter, 500}), c.length) << c.shorter;
        EXPECT_EQ(CropView::handleLength({500, c.shorter}), c.length) << c.shorter;
    }
}

TEST_F(CropViewTest, DrawsTheShieldBorderAndHandlesAroundTheRoundedSelection)
{
    const auto scaled = petrin::Rect::make(10.5, 20.25, 100.25, 50.25);
    EXPECT_EQ(CropView::roundedRect(scaled), petrin::Rect::make(11, 20, 100, 51));
    crop->setSelection(selection(scaled));
    EXPECT_EQ(crop->player(), video);
    const QImage image = drawing(*crop);
    support::writeScreenshot(image, QStringLiteral("selection"));

    // S = (11, 20, 100, 51): the one-point border runs on the pixels just outside it.
    for (const QPoint border : {QPoint(10, 45), QPoint(111, 45), QPoint(60, 19), QPoint(60, 71)})
        EXPECT_TRUE(isWhite(image.pixelColor(border))) << border.x() << ", " << border.y();
    // Outside the ring, over the video: dimmed; beyond the video: untouched.
    for (const QPoint outside : {QPoint(5, 45), QPoint(60, 10), QPoint(300, 300), QPoint(639, 479), QPoint(200, 45)})
        EXPECT_TRUE(isShield(image.pixelColor(outside))) << outside.x() << ", " << outside.y();
    EXPECT_EQ(image.pixelColor(660, 500).alpha(), 0);
    EXPECT_EQ(image.pixelColor(645, 100).alpha(), 0);
    // Inside the selection, clear of the outline: untouched.
    for (const QPoint inside : {QPoint(60, 45), QPoint(14, 23), QPoint(107, 67)})
        EXPECT_EQ(image.pixelColor(inside).alpha(), 0) << inside.x() << ", " << inside.y();
    // Handles: L = 20, 3 points thick, just outside each corner.
    for (const QPoint handle : {QPoint(8, 17), QPoint(27, 18), QPoint(9, 36), QPoint(113, 17), QPoint(94, 19),
             QPoint(113, 73), QPoint(94, 72), QPoint(8, 73), QPoint(9, 55)})
        EXPECT_TRUE(isWhite(image.pixelColor(handle))) << handle.x() << ", " << handle.y();
    for (const QPoint beyond : {QPoint(28, 17), QPoint(8, 37), QPoint(93, 17), QPoint(113, 53)})
        EXPECT_FALSE(isWhite(image.pixelColor(beyond))) << beyond.x() << ", " << beyond.y();
}

TEST_F(CropViewTest, TheThirdsAppearOnlyWhileResizing)
{
    crop->setSelection(selection(petrin::Rect::make(11, 20, 100, 51)));
    // Column 44…78 and row 37…54 after rounding: their edges at one and two thirds.
    const std::vector<QPoint> thirds {QPoint(43, 30), QPoint(78, 30), QPoint(30, 36), QPoint(30, 54)};
    const struct {
        std::optional<Selector::Interaction> interaction;
        bool showsThirds;
    } cases[] = {{std::nullopt, false}, {Selector::Interaction::drag, false}, {Selector::Interaction::resize, true}};
    for (const auto& c : cases) {
        crop->setInteraction(c.interaction);
        const QImage image = drawing(*crop);
        for (const QPoint point : thirds)
            EXPECT_EQ(isWhite(image.pixelColor(point)), c.showsThirds) << point.x() << ", " << point.y();
        EXPECT_TRUE(isWhite(image.pixelColor(10, 45)));
        if (c.interaction == Selector::Interaction::resize)
            support::writeScreenshot(image, QStringLiteral("resizing"));
    }
}

TEST_F(CropViewTest, LaggingVideoBoundsShieldTheWholeFrame)
{
    crop->setSelection(selection(petrin::Rect::make(100, 100, 100, 100)));
    const struct {
        QRectF bounds;
        bool shieldsFrameEdge;
    } cases[] = {
        // Within a point of the frame: the bounds are used, here moved 50 points in.
        {QRectF(50, 50, 640.5, 479.5), false},
        // More than a point smaller: the bounds lag a resize, the whole frame is dimmed.
        {QRectF(50, 50, 320, 240), true},
        {QRectF(), true},
    };
    for (const auto& c : cases) {
        video->setBounds(c.bounds);
        const QImage image = drawing(*crop);
        EXPECT_EQ(isShield(image.pixelColor(20, 20)), c.shieldsFrameEdge) << c.bounds.width();
        EXPECT_EQ(image.pixelColor(20, 20).alpha() == 0, !c.shieldsFrameEdge) << c.bounds.width();
        EXPECT_TRUE(isShield(image.pixelColor(300, 300)));
    }
}

TEST_F(CropViewTest, FollowsTheVideoBoundsOfTheSelectionsPlayerViewOnly)
{
    host.show();
    const auto rect = petrin::Rect::make(11, 20, 100, 51);
    crop->setSelection(selection(rect));
    EXPECT_EQ(video->followers, 1);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return crop->paints > 0; }, 60s));

    // The same selection again (a new but equal UI): repainted, not followed twice.
    int paints = crop->paints;
    crop->setSelection(Selector::Selection {std::make_shared<SelectorUI>(crop, video), rect});
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return crop->paints > paints; }, 60s));
    EXPECT_EQ(video->followers, 1);
    EXPECT_EQ(crop->player(), video);

    // A change of the bounds repaints.
    paints = crop->paints;
    video->setBounds(QRectF(0, 0, 640, 480));
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return crop->paints > paints; }, 60s));

    // Another rectangle over the same player view keeps the one subscription.
    crop->setSelection(selection(petrin::Rect::make(20, 20, 50, 50)));
    EXPECT_EQ(video->followers, 1);

    // No selection: the player view is no longer followed.
    crop->setSelection(std::nullopt);
    EXPECT_EQ(crop->player(), nullptr);
    EXPECT_FALSE(QObject::disconnect(video, &platform::ui::PlayerView::videoBoundsChanged, crop, nullptr))
        << "nothing was left connected";
}

class EditorViewTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        editorView->setGeometry(0, 0, 400, 300);
        playerView->setGeometry(10, 10, 200, 150);
        host.show();
    }

    QWidget host;
    PlayerView* playerView = new PlayerView(&host);
    EditorView* editorView = new EditorView(&host);
    std::shared_ptr<Editor> editor = Editor::make();
};

TEST_F(EditorViewTest, WithoutAnEditorTheCropViewStaysHidden)
{
    ASSERT_FALSE(editorView->isHidden());
    EXPECT_TRUE(editorView->cropView()->isHidden());
    editorView->setPlayerView(playerView);
    EXPECT_TRUE(editorView->cropView()->isHidden());
    EXPECT_EQ(editorView->cropView()->geometry(), QRect(0, 0, 400, 300)) << "it covers the editor view";
}

TEST_F(EditorViewTest, HidingAndShowingSwitchTheCropViewAndTheSelector)
{
    editorView->setEditor(editor);
    editorView->setPlayerView(playerView);
    const auto& selector = editor->selector();
    EXPECT_FALSE(editorView->cropView()->isHidden());
    EXPECT_TRUE(selector->isEnabled());
    ASSERT_NE(selector->ui(), nullptr);
    EXPECT_EQ(selector->ui()->selection(), editorView->cropView());
    EXPECT_EQ(selector->ui()->video(), playerView);

    editorView->hide();
    EXPECT_TRUE(editorView->cropView()->isHidden());
    EXPECT_FALSE(selector->isEnabled());
    const auto hiddenUI = selector->ui();

    editorView->show();
    EXPECT_FALSE(editorView->cropView()->isHidden());
    EXPECT_TRUE(selector->isEnabled());
    ASSERT_NE(selector->ui(), nullptr);
    EXPECT_NE(selector->ui(), hiddenUI) << "a new UI object";
    EXPECT_EQ(*selector->ui(), *hiddenUI) << "of the same two views";
}

TEST_F(EditorViewTest, AnEditorWithoutPlayerViewEnablesTheSelectorWithoutUI)
{
    editorView->setEditor(editor);
    EXPECT_FALSE(editorView->cropView()->isHidden());
    EXPECT_TRUE(editor->selector()->isEnabled());
    EXPECT_EQ(editor->selector()->ui(), nullptr);

    editorView->setPlayerView(playerView);
    ASSERT_NE(editor->selector()->ui(), nullptr);
    delete playerView;
    editorView->setPlayerView(nullptr);
    EXPECT_EQ(editor->selector()->ui(), nullptr) << "the UI goes with the player view";
}

TEST_F(EditorViewTest, WritingTheEditorsStateRefreshesNothing)
{
    editorView->setEditor(editor);
    editorView->setPlayerView(playerView);
    const auto ui = editor->selector()->ui();
    int sent = 0;
    auto observation = editor->reactive().state()->signal().observeValues([&](const Editor::State&) { ++sent; });
    editor->reactive().state()->setValue(Editor::State::crop);
    editor->setState(Editor::State::crop);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(editor->selector()->ui(), ui) << "no refresh handed over a new UI";
    EXPECT_EQ(editor->reactive().state()->value(), Editor::State::crop);
    observation->dispose();
}

TEST_F(EditorViewTest, TheSelectorDrawsItsSelectionIntoTheCropView)
{
    editorView->setEditor(editor);
    editorView->setPlayerView(playerView);
    playerView->updateSize(petrin::Size {400, 300});
    editor->selector()->setSelection(petrin::Rect::make(40, 30, 200, 150));
    const auto& shown = editorView->cropView()->selection();
    ASSERT_TRUE(shown);
    // The player view shows 400 × 300 in 200 × 150 at (10, 10).
    EXPECT_EQ(shown->scaled(), petrin::Rect::make(30, 25, 100, 75));
    EXPECT_EQ(editorView->cropView()->player(), playerView);
}

class WorkspaceViewTest : public support::WidgetTest {
protected:
    // Shown, so that each resize reaches the view at once.
    void SetUp() override
    {
        workspace.resize(800, 600);
        workspace.show();
    }
    void TearDown() override
    {
        workspace.setComposition(nullptr);
        settle(*workspace.player());
    }

    // The constants of the four edge constraints between the player view and the workspace.
    std::vector<double> margins()
    {
        std::vector<double> constants;
        for (const auto attribute : {LayoutAttribute::leading, LayoutAttribute::trailing, LayoutAttribute::top, LayoutAttribute::bottom}) {
            auto constraint = petrin::constraintWith(*workspace.playerView(), &workspace, attribute);
            constants.push_back(constraint ? constraint->constant() : -1);
        }
        return constants;
    }

    struct Layout {
        QRect player;
        QRect editor;
        std::vector<double> margins;
        bool editorHidden;
        bool hasShadow;
        VideoPresentation presentation = VideoPresentation::play();
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    Layout layout()
    {
        return {workspace.playerView()->geometry(), workspace.editorView()->geometry(), margins(),
            workspace.editorView()->isHidden(), workspace.playerShadow().has_value(), workspace.player()->presentation()};
    }

    WorkspaceView workspace;
};

TEST_F(WorkspaceViewTest, ANewWorkspacePlays)
{
    EXPECT_EQ(workspace.state(), WorkspaceView::State::play);
    EXPECT_TRUE(workspace.editorView()->isHidden());
    EXPECT_FALSE(workspace.playerShadow());
    EXPECT_EQ(margins(), (std::vector<double> {0, 0, 0, 0}));
    EXPECT_EQ(workspace.player()->presentation(), VideoPresentation::play());
    EXPECT_EQ(workspace.editorView()->editor(), workspace.editor());
    EXPECT_EQ(workspace.editorView()->playerView(), workspace.playerView());
    EXPECT_EQ(workspace.playerView()->player(), workspace.player());
    EXPECT_FALSE(workspace.editor()->selector()->isEnabled());
    EXPECT_EQ(workspace.editorView()->parentWidget(), &workspace);
    EXPECT_EQ(petrin::subviews(workspace), (std::vector<QWidget*> {workspace.playerView(), workspace.editorView()}))
        << "the editor view lies above the player view";

    // The constraints the layout follows, with their priorities.
    const struct {
        LayoutAttribute attribute;
        LayoutRelation relation;
    } edges[] = {{LayoutAttribute::centerX, LayoutRelation::equal}, {LayoutAttribute::centerY, LayoutRelation::equal},
        {LayoutAttribute::leading, LayoutRelation::greaterThanOrEqual}, {LayoutAttribute::trailing, LayoutRelation::lessThanOrEqual},
        {LayoutAttribute::top, LayoutRelation::greaterThanOrEqual}, {LayoutAttribute::bottom, LayoutRelation::lessThanOrEqual}};
    for (const auto& edge : edges) {
        auto constraint = petrin::constraintWith(*workspace.playerView(), &workspace, edge.attribute);
        ASSERT_NE(constraint, nullptr);
        EXPECT_EQ(constraint->relation(), edge.relation);
        EXPECT_EQ(constraint->firstAttribute(), edge.attribute);
        EXPECT_TRUE(constraint->isActive());
    }
    for (const auto attribute : {LayoutAttribute::leading, LayoutAttribute::trailing, LayoutAttribute::top, LayoutAttribute::bottom}) {
        auto constraint = petrin::constraintWith(*workspace.editorView(), &workspace, attribute);
        ASSERT_NE(constraint, nullptr);
        EXPECT_EQ(constraint->relation(), LayoutRelation::equal);
        EXPECT_EQ(constraint->constant(), 0);
    }
    using petrin::LayoutOrientation;
    for (const auto orientation : {LayoutOrientation::horizontal, LayoutOrientation::vertical}) {
        EXPECT_EQ(petrin::contentHuggingPriority(*workspace.playerView(), orientation), 750);
        EXPECT_EQ(petrin::contentCompressionResistancePriority(*workspace.playerView(), orientation), 250);
        EXPECT_EQ(petrin::contentHuggingPriority(workspace, orientation), 251);
        EXPECT_EQ(petrin::contentCompressionResistancePriority(workspace, orientation), 251);
    }
}

TEST_F(WorkspaceViewTest, EditTwiceSendsOnceAndUpdatesOnce)
{
    std::vector<WorkspaceView::State> sent;
    auto observation = workspace.stateChanges().observeValues([&](WorkspaceView::State state) { sent.push_back(state); });
    std::vector<WorkspaceView::State> produced;
    auto production = workspace.reactive().state()->producer().start(platform::reactive::Handlers<WorkspaceView::State, platform::reactive::NoError> {.value = [&](const WorkspaceView::State& state) { produced.push_back(state); }});

    workspace.setState(WorkspaceView::State::edit);
    const auto ui = workspace.editor()->selector()->ui();
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(workspace.editor()->selector()->isEnabled());
    workspace.setState(WorkspaceView::State::edit);
    EXPECT_EQ(sent, (std::vector<WorkspaceView::State> {WorkspaceView::State::edit}));
    EXPECT_EQ(produced, (std::vector<WorkspaceView::State> {WorkspaceView::State::play, WorkspaceView::State::edit}));
    EXPECT_EQ(workspace.editor()->selector()->ui(), ui) << "the views were not refreshed again";
    EXPECT_EQ(workspace.reactive().state()->value(), WorkspaceView::State::edit);
    observation->dispose();
    production->dispose();
}

TEST_F(WorkspaceViewTest, PlayAfterEditRestoresEveryGeometry)
{
    auto composition = largeComposition();
    ASSERT_NE(composition, nullptr);
    workspace.setComposition(composition);
    for (const QSize size : {QSize(700, 540), QSize(500, 300)}) {
        workspace.resize(size);
        const Layout before = layout();
        workspace.setState(WorkspaceView::State::edit);
        const Layout editing = layout();
        EXPECT_NE(editing, before);
        EXPECT_EQ(editing.margins, (std::vector<double> {12, 12, 12, 12}));
        EXPECT_FALSE(editing.editorHidden);
        EXPECT_TRUE(editing.hasShadow);
        EXPECT_EQ(editing.presentation, VideoPresentation::edit(VideoPresentation::Edit::crop));
        workspace.setState(WorkspaceView::State::play);
        EXPECT_EQ(layout(), before) << size.width() << " × " << size.height();
    }
    const auto& shadow = WorkspaceView::Shadows::player();
    EXPECT_EQ(shadow.color, QColor::fromRgbF(0, 0, 0, 0.25f));
    EXPECT_EQ(shadow.offset, QPointF(0, 0));
    EXPECT_EQ(shadow.blurRadius, 20);
}

TEST_F(WorkspaceViewTest, ThePlayerViewKeepsTheVideosAspectInsideTheMargins)
{
    auto composition = largeComposition();
    ASSERT_NE(composition, nullptr);
    workspace.setComposition(composition);
    const struct {
        WorkspaceView::State state;
        QSize workspace;
        QRect player;
    } cases[] = {
        {WorkspaceView::State::play, {800, 600}, {80, 60, 640, 480}},
        {WorkspaceView::State::play, {400, 300}, {0, 0, 400, 300}},
        {WorkspaceView::State::play, {1000, 300}, {300, 0, 400, 300}},
        {WorkspaceView::State::edit, {664, 504}, {12, 12, 640, 480}},
        {WorkspaceView::State::edit, {600, 504}, {12, 36, 576, 432}},
        {WorkspaceView::State::edit, {800, 600}, {80, 60, 640, 480}},
    };
    for (const auto& c : cases) {
        workspace.setState(c.state);
        workspace.resize(c.workspace);
        EXPECT_EQ(workspace.playerView()->geometry(), c.player) << c.workspace.width() << " × " << c.workspace.height();
        EXPECT_EQ(workspace.editorView()->geometry(), QRect(QPoint(), c.workspace));
        // Hidden in play, the editor view places its crop view before it is shown again.
        if (c.state == WorkspaceView::State::edit) {
            EXPECT_EQ(workspace.editorView()->cropView()->geometry(), QRect(QPoint(), c.workspace));
        }
    }

    // Without a size the player view fills the workspace less the margins.
    workspace.setComposition(nullptr);
    EXPECT_EQ(workspace.playerView()->size(), std::nullopt);
    EXPECT_EQ(workspace.playerView()->geometry(), QRect(12, 12, 776, 576));
    workspace.setState(WorkspaceView::State::play);
    EXPECT_EQ(workspace.playerView()->geometry(), QRect(0, 0, 800, 600));
}

TEST_F(WorkspaceViewTest, ACroppedCompositionShowsCroppedInPlayAndWholeInEdit)
{
    auto composition = largeComposition();
    ASSERT_NE(composition, nullptr);
    composition->setSize(Size(300.0, 200.0, 2.0));
    workspace.resize(700, 540);
    workspace.show();
    workspace.setComposition(composition);
    EXPECT_EQ(workspace.playerView()->geometry(), QRect(200, 170, 300, 200));

    workspace.player()->time().setPlayback(1.0);
    settle(*workspace.player());
    // Frame 10: red 200, green 128.
    const auto centreShows = [&](int red) {
        return support::EventLoop::pumpUntil([&] {
            const QImage image = workspace.playerView()->grab().toImage();
            return near(image.pixelColor(image.width() / 2, image.height() / 2), red, 128, 0);
        }, 60s);
    };
    EXPECT_TRUE(centreShows(200));
    const QImage playing = workspace.grab().toImage();
    support::writeScreenshot(workspace, QStringLiteral("playing"));
    const QColor background = Color::darkGrey();
    EXPECT_EQ(playing.pixelColor(190, 270), background) << "no shadow while playing";

    workspace.setState(WorkspaceView::State::edit);
    EXPECT_EQ(workspace.playerView()->geometry(), QRect(30, 30, 640, 480));
    settle(*workspace.player());
    EXPECT_TRUE(centreShows(200));

    // The shadow darkens the margin next to the player view, fading outwards.
    const QImage editing = workspace.grab().toImage();
    const int nearEdge = editing.pixelColor(28, 270).red();
    const int farther = editing.pixelColor(15, 270).red();
    EXPECT_LT(nearEdge, farther);
    EXPECT_LT(farther, background.red());
    EXPECT_EQ(editing.pixelColor(2, 2), background);

    // The crop overlay, fed by the selector, while dragging and while resizing.
    const auto& selector = workspace.editor()->selector();
    selector->setSelection(petrin::Rect::make(120, 90, 400, 300));
    const auto shown = workspace.editorView()->cropView()->selection();
    ASSERT_TRUE(shown);
    EXPECT_EQ(CropView::roundedRect(shown->scaled()), petrin::Rect::make(150, 120, 400, 300));
    selector->setInteraction(Selector::Interaction::drag);
    support::writeScreenshot(workspace, QStringLiteral("dragging"));
    const QImage dragging = workspace.grab().toImage();
    EXPECT_TRUE(near(dragging.pixelColor(149, 300), 255, 255, 255, 2)) << "the border";
    selector->setInteraction(Selector::Interaction::resize);
    support::writeScreenshot(workspace, QStringLiteral("resizing"));
    const QImage resizing = workspace.grab().toImage();
    // The left third line of a 400-point selection lies at 150 + 133 (rounded), less half a point.
    EXPECT_TRUE(near(resizing.pixelColor(282, 300), 255, 255, 255, 2));
    EXPECT_FALSE(near(dragging.pixelColor(282, 300), 255, 255, 255, 2));
    // Dimmed outside the selection: the frame's red 200 at 2/3.
    EXPECT_TRUE(near(resizing.pixelColor(60, 300), 133, 85, 0, 10));
    EXPECT_TRUE(near(resizing.pixelColor(350, 270), 200, 128, 0)) << "clear inside";

    workspace.setState(WorkspaceView::State::play);
    EXPECT_EQ(workspace.playerView()->geometry(), QRect(200, 170, 300, 200));
    EXPECT_FALSE(selector->isEnabled());
}

TEST_F(WorkspaceViewTest, TheCompositionReachesTheEditorThenThePlayer)
{
    auto composition = largeComposition();
    ASSERT_NE(composition, nullptr);
    workspace.setComposition(composition);
    EXPECT_EQ(workspace.composition(), composition);
    EXPECT_EQ(workspace.editor()->composition(), composition);
    EXPECT_EQ(workspace.player()->composition(), composition);
    EXPECT_EQ(workspace.playerView()->size(), (petrin::Size {640, 480}));

    workspace.setComposition(nullptr);
    EXPECT_EQ(workspace.composition(), nullptr);
    EXPECT_EQ(workspace.editor()->composition(), nullptr);
    EXPECT_EQ(workspace.player()->composition(), nullptr);
    EXPECT_EQ(workspace.playerView()->size(), std::nullopt);
}

}}
