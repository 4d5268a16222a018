// Hover tracking costs little beside Qt's own hit test: 10^5 runs of an interactive
// table's synchronizeMouseViews() over a 10 000-row table, the pointer resting on a
// cell, beside 10^5 QWidget::childAt at the same point of the window's content, in one
// run. Rounds alternate between the sides so both see the same load; the best round of
// each counts. Target: at most 5x, and no row view made by hovering.

#include "Platform/UI/Window.hpp"
#include "Tavro/UI/Component/Component.TableView.Interactive.hpp"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr int runs = 100'000;
constexpr int rounds = 9;

double seconds(const std::function<void()>& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class HoverCell : public tavro::TableCellView, public tavro::InteractiveTableSubview {
public:
    std::optional<QPointF> mouseLocation() const override { return m_location; }
    void setMouseLocation(std::optional<QPointF> location) override { m_location = location; }

private:
    std::optional<QPointF> m_location;
};

struct Rows : platform::ui::TableViewDataSource, platform::ui::TableViewDelegate {
    std::optional<int> numberOfRows(platform::ui::TableView&) override { return 10'000; }
    QWidget* viewFor(platform::ui::TableView&, const platform::ui::TableColumn&, int) override { return new HoverCell; }
};

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    auto rows = std::make_shared<Rows>();
    auto* table = new tavro::InteractiveTableView;
    table->addTableColumn({ "name", 200, 20 });
    table->setRowHeight(24);
    table->setDataSource(rows);
    table->setDelegate(rows);
    auto window = platform::ui::Window::make(QRect(0, 0, 300, 480), platform::ui::styleMask::titled);
    window->setContentView(table);
    window->orderFront(nullptr);
    QApplication::processEvents();
    QPoint inWindow(40, 5 * 24 + 10);
    // Where the server's enter would put it with the pointer resting over the window.
    window->setAttribute(Qt::WA_UnderMouse, true);
    window->setPointerSource([&] { return window->geometry().topLeft() + inWindow; });
    table->synchronizeMouseViews();
    int views = table->rowViewCount();

    auto* content = window->contentView();
    auto inContent = content->mapFrom(window.get(), inWindow);
    double bestSync = std::numeric_limits<double>::infinity();
    double bestChildAt = std::numeric_limits<double>::infinity();
    QWidget* sink = nullptr;
    for (int round = 0; round < rounds; ++round) {
        bestSync = std::min(bestSync, seconds([&] {
            for (int run = 0; run < runs; ++run)
                table->synchronizeMouseViews();
        }));
        bestChildAt = std::min(bestChildAt, seconds([&] {
            for (int run = 0; run < runs; ++run)
                sink = content->childAt(inContent);
        }));
    }
    double ratio = bestSync / bestChildAt;
    bool madeNone = table->rowViewCount() == views && table->mouseCellView() != nullptr && sink;
    std::printf("synchronizeMouseViews %.1f ns, childAt %.1f ns, ratio %.2f (target <= 5): %s; row views %d -> %d, a cell tracked: %s\n",
        bestSync / runs * 1e9, bestChildAt / runs * 1e9, ratio, ratio <= 5 ? "met" : "NOT met", views, table->rowViewCount(),
        table->mouseCellView() ? "yes" : "no");
    return ratio <= 5 && madeNone ? 0 : 1;
}
