#include "Platform/UI/TableCellView.hpp"
#include "Support/WidgetApplication.hpp"

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

class TableCellViewTest : public support::WidgetTest { };

TEST_F(TableCellViewTest, TheCellKeepsItsObjectAndEmphasizesItsText)
{
    TableCellView cell;
    EXPECT_FALSE(cell.objectValue().has_value());
    cell.setObjectValue(std::make_shared<int>(4));
    EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(cell.objectValue()), 4);

    auto* field = new TextField(&cell);
    cell.textField.connect(field);
    auto normal = field->textColor();
    cell.setBackgroundStyle(BackgroundStyle::emphasized);
    EXPECT_EQ(cell.backgroundStyle(), BackgroundStyle::emphasized);
    EXPECT_EQ(field->textColor(), cell.palette().color(QPalette::HighlightedText));
    cell.setBackgroundStyle(BackgroundStyle::normal);
    EXPECT_EQ(field->textColor(), normal);
    EXPECT_EQ(cell.imageView.get(), nullptr);
}

TEST(TableCellViewDeathTest, AMissingRequiredOutletStopsNamingIt)
{
    support::WidgetApplication::application();
    TableCellView cell;
    EXPECT_DEATH(cell.imageView.need(), "Outlet 'imageView' of platform::ui::TableCellView is not connected.");
}

}}
}
