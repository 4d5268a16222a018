#include "Tavro/UI/View/Selector/View.Selector.Toolset.hpp"

#include "Platform/UI/Appearance.hpp"
#include "Support/WidgetApplication.hpp"

#include <QResizeEvent>

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

using ScreenSelectorToolset = support::WidgetTest;

TEST_F(ScreenSelectorToolset, TheMaskIsASquareOfTwiceTheRadiusAndOneWithCapsOfTheRadius)
{
    auto const geometry = ScreenSelectorToolsetView::maskGeometry(10);
    EXPECT_EQ(geometry.image.size(), QSize(21, 21));
    EXPECT_EQ(geometry.capInsets, QMargins(10, 10, 10, 10));
    EXPECT_EQ(qAlpha(geometry.image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(geometry.image.pixel(20, 20)), 0);
    EXPECT_EQ(qAlpha(geometry.image.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(geometry.image.pixel(10, 0)), 255);
    EXPECT_EQ(qAlpha(geometry.image.pixel(0, 10)), 255);

    auto const none = ScreenSelectorToolsetView::maskGeometry(0);
    EXPECT_EQ(none.image.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(none.image.pixel(0, 0)), 255);
}

TEST_F(ScreenSelectorToolset, TheStretchedMaskKeepsItsCornersRound)
{
    auto const mask = ScreenSelectorToolsetView::stretched(ScreenSelectorToolsetView::maskGeometry(10), QSize(300, 40));
    ASSERT_EQ(mask.size(), QSize(300, 40));
    for (auto const corner : { QPoint(0, 0), QPoint(299, 0), QPoint(0, 39), QPoint(299, 39) })
        EXPECT_EQ(qAlpha(mask.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(mask.pixel(150, 20)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(150, 0)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(10, 20)), 255);
    // The corner is the source's, pixel for pixel.
    auto const source = ScreenSelectorToolsetView::maskGeometry(10).image;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(qAlpha(mask.pixel(x, y)), qAlpha(source.pixel(x, y)));
}

TEST_F(ScreenSelectorToolset, ARadiusWriteAndAResizeRebuildTheMaskOnceEach)
{
    ScreenSelectorToolsetView view;
    EXPECT_EQ(view.cornerRadius(), 10);
    EXPECT_EQ(platform::ui::appearance(&view), platform::ui::Appearance::vibrantDark());
    EXPECT_EQ(view.blendingMode(), platform::ui::VisualEffectView::BlendingMode::behindWindow);
    view.resize(200, 40);
    int const before = view.maskBuilds();
    view.setCornerRadius(6);
    EXPECT_EQ(view.maskBuilds(), before + 1);
    view.resize(240, 40);
    QResizeEvent resize(QSize(240, 40), QSize(200, 40));
    QApplication::sendEvent(&view, &resize);
    EXPECT_EQ(view.maskBuilds(), before + 2);
    EXPECT_EQ(view.maskImage().size(), QSize(240, 40));
    EXPECT_EQ(qAlpha(view.maskImage().pixel(0, 0)), 0);
}

}
}
