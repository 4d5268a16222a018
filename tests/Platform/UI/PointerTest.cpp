#include "Platform/UI/Cursor.hpp"
#include "Platform/UI/CursorRectOwner.hpp"
#include "Platform/UI/DraggingDestination.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class CursorTest : public support::WidgetTest {
protected:
    ~CursorTest() override { Cursor::restoreSystem(); }
};

TEST_F(CursorTest, TheApplicationCursorIsOneOverrideReplacedAndDropped)
{
    auto shape = [] { return QGuiApplication::overrideCursor() ? std::optional(QGuiApplication::overrideCursor()->shape()) : std::nullopt; };
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    Cursor::pointingHand().set();
    EXPECT_EQ(Cursor::current(), Cursor::pointingHand());
    EXPECT_EQ(shape(), Qt::PointingHandCursor);
    Cursor::crosshair().set();
    EXPECT_EQ(Cursor::current(), Cursor::crosshair());
    EXPECT_EQ(shape(), Qt::CrossCursor);
    Cursor::restoreSystem();
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    // One override only: nothing of the first set is left below.
    EXPECT_EQ(shape(), std::nullopt);
}

TEST_F(CursorTest, ImageCursorsAreEqualOnlyAsCopiesOfOneCursor)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    Cursor first(image, QPoint(3, 4));
    Cursor copy = first;
    Cursor other(image, QPoint(3, 4));
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, other);
    EXPECT_NE(first, Cursor::arrow());
    EXPECT_EQ(first.qCursor().hotSpot(), QPoint(3, 4));
    EXPECT_EQ(Cursor::dragCopy().qCursor().shape(), Qt::DragCopyCursor);
    EXPECT_EQ(Cursor::operationNotAllowed().qCursor().shape(), Qt::ForbiddenCursor);
}

class HandRectWidget : public QWidget, public CursorRectOwner {
public:
    HandRectWidget() : CursorRectOwner(this) { }
    QRect handRect { 10, 10, 50, 20 };
    int resets = 0;

protected:
    void resetCursorRects() override
    {
        ++resets;
        addCursorRect(handRect, Cursor::pointingHand());
    }
};

TEST_F(CursorTest, CursorRectanglesShowTheirCursorWhileThePointerIsInThem)
{
    auto window = Window::make(QRect(50, 50, 200, 100), styleMask::borderless);
    auto* widget = new HandRectWidget;
    window->setContentView(widget);
    window->orderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return widget->resets > 0; }, 60s));
    QTest::mouseMove(widget, QPoint(20, 15));
    EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(widget, QPoint(100, 50));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    int before = widget->resets;
    widget->handRect = QRect(90, 40, 30, 30);
    window->invalidateCursorRects(widget);
    EXPECT_EQ(widget->resets, before + 1);
    QTest::mouseMove(widget, QPoint(101, 51));
    EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_EQ(widget->cursorRects().size(), 1u);
    EXPECT_EQ(widget->cursorRects().front().first, QRect(90, 40, 30, 30));
}

class DropView : public QWidget, public DraggingDestination {
public:
    DropView() { registerForDraggedTypes(this, { "public.file-url" }); }
    DragOperation draggingEntered(const DraggingInfo& info) override
    {
        log.push_back("entered");
        urls = info.urls();
        return answer;
    }
    DragOperation draggingUpdated(const DraggingInfo&) override
    {
        log.push_back("updated");
        return answer;
    }
    void draggingExited() override { log.push_back("exited"); }
    bool performDragOperation(const DraggingInfo&) override
    {
        log.push_back("perform");
        return perform;
    }
    void concludeDragOperation(const DraggingInfo&) override { log.push_back("concludes"); }

    Log log;
    std::vector<QUrl> urls;
    DragOperation answer = dragOperation::copy;
    bool perform = true;
};

class DragTest : public support::WidgetTest {
protected:
    // Enter, move and drop as Qt delivers a drag over the view; returns whether the drop was accepted.
    bool dragAndDrop(DropView& view, const std::vector<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        dropAction = drop.dropAction();
        return drop.isAccepted();
    }
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

TEST_F(DragTest, ADropOfFilesRunsTheDestinationInOrder)
{
    DropView view;
    auto first = QUrl::fromLocalFile("/tmp/one.mov");
    auto second = QUrl::fromLocalFile("/tmp/two.gif");
    EXPECT_TRUE(dragAndDrop(view, { first, second }));
    EXPECT_EQ(view.log, (Log { "entered", "updated", "perform", "concludes" }));
    EXPECT_EQ(view.urls, (std::vector<QUrl> { first, second }));
    EXPECT_EQ(dropAction, Qt::CopyAction);
}

TEST_F(DragTest, AnyURLThatIsNoLocalFileEmptiesTheList)
{
    DropView view;
    dragAndDrop(view, { QUrl::fromLocalFile("/tmp/one.mov"), QUrl("https://example.com/a.mov"), QUrl::fromLocalFile("/tmp/two.gif") });
    EXPECT_TRUE(view.urls.empty());
}

TEST_F(DragTest, ThePrivateOperationIsACopyAndARefusedPerformLeavesTheDropIgnored)
{
    DropView view;
    view.answer = dragOperation::privateOperation;
    EXPECT_TRUE(dragAndDrop(view, { QUrl::fromLocalFile("/tmp/one.mov") }));
    EXPECT_EQ(dropAction, Qt::CopyAction);

    DropView refusing;
    refusing.perform = false;
    EXPECT_FALSE(dragAndDrop(refusing, { QUrl::fromLocalFile("/tmp/one.mov") }));
    EXPECT_EQ(refusing.log, (Log { "entered", "updated", "perform" }));
}

TEST_F(DragTest, ADestinationRefusingTheEntryIsAskedAtEveryMoveAndToldOfTheExit)
{
    DropView view;
    view.answer = dragOperation::none;
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile("/tmp/one.mov") });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "Qt delivers the rest of the drag only after an accepted entry";
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_FALSE(move.isAccepted()) << "the answer to the source is the refusal";
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.log, (Log { "entered", "updated", "exited" }));
}

TEST_F(DragTest, ADragWithoutARegisteredTypeIsNotOffered)
{
    DropView view;
    QMimeData data;
    data.setText("plain");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(view.log.empty());
}

}}
}
