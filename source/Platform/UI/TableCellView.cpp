#include "Platform/UI/TableCellView.hpp"

#include "Platform/UI/MainThread.hpp"

namespace platform::ui {

TableCellView::TableCellView(QWidget* parent)
    : QWidget(parent)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
}

void TableCellView::setBackgroundStyle(BackgroundStyle style)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_backgroundStyle = style;
    if (auto* field = textField.get()) {
        if (style == BackgroundStyle::emphasized)
            field->setTextColor(palette().color(QPalette::HighlightedText));
        else
            field->setPalette(QPalette());
    }
}

}
