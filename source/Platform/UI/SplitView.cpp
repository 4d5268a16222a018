#include "Platform/UI/SplitView.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QPainter>
#include <QSplitterHandle>

namespace platform::ui {
namespace {

class DividerHandle : public QSplitterHandle {
public:
    DividerHandle(Qt::Orientation orientation, SplitView* parent)
        : QSplitterHandle(orientation, parent)
        , m_view(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A thin handle is widened by margins to be easier to grab; the divider is
        // only its contents.
        QPainter painter(this);
        painter.fillRect(contentsRect(), m_view->dividerColor());
    }

private:
    SplitView* m_view;
};

}

SplitView::SplitView(QWidget* parent)
    : QSplitter(Qt::Vertical, parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    setHandleWidth(1);
    setChildrenCollapsible(false);
}

void SplitView::setVertical(bool vertical)
{
    setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
}

QColor SplitView::dividerColor() const
{
    return palette().color(QPalette::Mid);
}

QSplitterHandle* SplitView::createHandle()
{
    return new DividerHandle(orientation(), this);
}

}
