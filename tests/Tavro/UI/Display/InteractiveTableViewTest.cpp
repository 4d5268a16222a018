#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"

#include "Platform/UI/Window.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QWindow>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// One line per location told: "<kind> <row> none" or "<kind> <row> x,y".
using Log = std::vector<std::string>;

std::string told(const char* kind, int row, std::optional<QPointF> location)
{
    std::string line = std::string(kind) + " " + std::to_string(row);
    if (!location)
        return line + " none";
    return line + " " + std::to_string(static_cast<int>(location->x())) + "," + std::to_string(static_cast<int>(location->y()));
}

// The table tells the views under the mouse on every run (the enter and the move of
// one jump are two runs); a pair told again unchanged is folded here.
Log collapse(const Log& log)
{
    Log out;
    for (std::size_t i = 0; i < log.size();) {
        if (i + 1 < log.size() && out.size() >= 2 && log[i] == out[out.size() - 2] && log[i + 1] == out.back()
            && log[i].find("none") == std::string::npos) {
            i += 2;
            continue;
        }
        if (!out.empty() && log[i] == out.back() && log[i].find("none") == std::string::npos) {
            ++i;
            continue;
        }
        out.push_back(log[i++]);
    }
    return out;
}

class HoverRow : public platform::ui::TableRowView, public InteractiveTableSubview {
public:
    HoverRow(int row, Log* log) : m_row(row), m_log(log) { }
    std::optional<QPointF> mouseLocation() const override { return m_location; }
    void setMouseLocation(std::optional<QPointF> location) override
    {
        m_location = location;
        m_log->push_back(told("row", m_row, location));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        platform::ui::TableRowView::paintEvent(event);
        if (m_location) {
            QPainter painter(this);
            painter.fillRect(rect(), QColor(0, 0, 0, 24));
        }
    }

private:
    int m_row;
    Log* m_log;
    std::optional<QPointF> m_location;
};

class HoverCell : public TableCellView, public InteractiveTableSubview {
public:
    HoverCell(int row, Log* log) : m_row(row), m_log(log) { }
    std::optional<QPointF> mouseLocation() const override { return m_location; }
    void setMouseLocation(std::optional<QPointF> location) override
    {
        m_location = location;
        m_log->push_back(told("cell", m_row, location));
    }

private:
    int m_row;
    Log* m_log;
    std::optional<QPointF> m_location;
};

class RenameField : public QLineEdit, public InteractiveTableResponder { };

struct Rows : platform::ui::TableViewDataSource, platform::ui::TableViewDelegate {
    Log* log = nullptr;
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return 6; }
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn& column, int row) override
    {
        if (column.identifier == "name")
            return new HoverCell(row, log);
        if (column.identifier == "rename")
            return new RenameField;
        if (column.identifier == "field")
            return new QLineEdit;
        return new QWidget; // "plain": adopts nothing
    }
    platform::ui::TableRowView* rowViewFor(platform::ui::TableView&, int row) override { return new HoverRow(row, log); }
};

class InteractiveTableWindowManagerTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input.emplace();
        // Away from where the window will stand: a move to where the pointer already is
        // makes no motion, and an earlier test may have left it over a cell.
        moveTo(QPoint(20, 20));
        rows->log = &log;
        table = new InteractiveTableView;
        table->setRowHeight(30);
        table->addTableColumn({ "name", 120, 20 });
        table->addTableColumn({ "plain", 60, 20 });
        table->addTableColumn({ "rename", 80, 20 });
        table->addTableColumn({ "field", 80, 20 });
        table->setDataSource(rows);
        table->setDelegate(rows);
        window = platform::ui::Window::make(QRect(100, 100, 400, 260), platform::ui::styleMask::titled);
        window->setContentView(table);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
        ASSERT_TRUE(support::pumpUntil([&] { return table->trackingArea() != nullptr; }, 60s));
        log.clear();
    }
    void TearDown() override
    {
        if (window)
            window->close();
    }

    // The global point at (x, y) of `column`'s cell in `row`.
    QPoint at(int column, int row, int x = 10, int y = 10)
    {
        auto* cell = table->view(column, row, false);
        return cell->mapToGlobal(QPoint(x, y));
    }
    void moveTo(QPoint global)
    {
        input->movePointer(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
    }
    // Moves there and waits until the log has grown to `lines`.
    bool moveAndWait(QPoint global, std::size_t lines)
    {
        moveTo(global);
        return support::pumpUntil([&] { return collapse(log).size() >= lines; }, 60s);
    }

    Log log;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    InteractiveTableView* table = nullptr;
    std::shared_ptr<platform::ui::Window> window;
    std::optional<support::XvfbInput> input;
};

TEST_F(InteractiveTableWindowManagerTest, MovingFromRowToRowClearsTheOldViewsBeforeTellingTheNewOnes)
{
    ASSERT_TRUE(moveAndWait(at(0, 1), 2));
    EXPECT_EQ(collapse(log), (Log { "row 1 10,10", "cell 1 10,10" })) << "the row is told first";
    int views = table->rowViewCount();
    log.clear();
    ASSERT_TRUE(moveAndWait(at(0, 2, 12, 11), 4));
    EXPECT_EQ(collapse(log), (Log { "row 1 none", "cell 1 none", "row 2 12,11", "cell 2 12,11" }));
    EXPECT_EQ(table->rowViewCount(), views) << "hovering makes no row views";
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, "hoveredRow")));
}

TEST_F(InteractiveTableWindowManagerTest, MovesInsideACellTellEveryLocationAndLeavingTellsNone)
{
    ASSERT_TRUE(moveAndWait(at(0, 1, 10, 10), 2));
    ASSERT_TRUE(moveAndWait(at(0, 1, 20, 12), 4));
    EXPECT_EQ(collapse(log), (Log { "row 1 10,10", "cell 1 10,10", "row 1 20,12", "cell 1 20,12" }));
    log.clear();
    ASSERT_TRUE(moveAndWait(window->geometry().bottomRight() + QPoint(60, 60), 2));
    EXPECT_EQ(collapse(log), (Log { "row 1 none", "cell 1 none" }));
    EXPECT_EQ(table->mouseRowView(), nullptr);
    EXPECT_EQ(table->mouseCellView(), nullptr);
}

TEST_F(InteractiveTableWindowManagerTest, ACellThatDoesNotAdoptIsNeverTold)
{
    ASSERT_TRUE(moveAndWait(at(0, 1), 2));
    log.clear();
    ASSERT_TRUE(moveAndWait(at(1, 1, 5, 10), 2));
    EXPECT_EQ(collapse(log), (Log { "cell 1 none", "row 1 125,10" }));
    EXPECT_EQ(table->mouseCellView(), nullptr);
    EXPECT_NE(table->mouseRowView(), nullptr);
}

TEST_F(InteractiveTableWindowManagerTest, AWindowAboveTheTableAndAHiddenWindowCountAsNotOverIt)
{
    ASSERT_TRUE(moveAndWait(at(0, 1), 2));
    log.clear();
    auto cover = platform::ui::Window::make(QRect(at(0, 1).x() - 20, at(0, 1).y() - 20, 80, 80), platform::ui::styleMask::borderless);
    cover->orderFront(nullptr);
    log.clear();
    ASSERT_TRUE(support::pumpUntil([&] { return cover->windowHandle()->isExposed(); }, 60s));
    ASSERT_TRUE(support::pumpUntil([&] {
        table->synchronizeMouseViews();
        return table->mouseRowView() == nullptr;
    }, 60s));
    auto seen = collapse(log);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(Log(seen.end() - 2, seen.end()), (Log { "row 1 none", "cell 1 none" }));
    EXPECT_EQ(table->mouseCellView(), nullptr);

    cover->orderOut(nullptr);
    // The manager may have handed the focus to the cover; the area tracks in the key window only.
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] {
        table->synchronizeMouseViews();
        return table->mouseRowView() != nullptr;
    }, 60s)) << "the pointer is back over the table";
    log.clear();
    // Hiding tells through the occlusion notification, without a mouse event.
    window->orderOut(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return log.size() >= 2; }, 60s));
    EXPECT_EQ(log, (Log { "row 1 none", "cell 1 none" }));
}

TEST_F(InteractiveTableWindowManagerTest, AResponderFieldTakesTheFocusInAnUnselectedRowAndAPlainFieldDoesNot)
{
    auto* rename = table->view(2, 3, false);
    auto* field = table->view(3, 4, false);
    ASSERT_TRUE(rename && field);
    moveTo(at(2, 3));
    input->buttonPress(1);
    input->buttonRelease(1);
    EXPECT_TRUE(support::pumpUntil([&] { return rename->hasFocus(); }, 60s));

    // The click has had its effect once its release has reached the table's window and
    // what the click queued for the main thread has run.
    struct Releases : QObject {
        QWidget* window = nullptr;
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window)
                ++count;
            return false;
        }
    } releases;
    releases.window = window.get();
    qApp->installEventFilter(&releases);
    moveTo(at(3, 4));
    input->buttonPress(1);
    input->buttonRelease(1);
    bool released = support::pumpUntil([&] { return releases.count > 0; }, 60s);
    qApp->removeEventFilter(&releases);
    ASSERT_TRUE(released);
    ASSERT_TRUE(support::drainMainQueue());
    // The window's focus widget, not `hasFocus()`: the latter also asks that the window
    // be active, which a loaded window manager may still be settling after the click.
    EXPECT_NE(window->focusWidget(), field);
    EXPECT_EQ(window->focusWidget(), table);
}

}}
}
