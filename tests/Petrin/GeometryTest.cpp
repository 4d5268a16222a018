#include "Petrin/CoreGraphics/Geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// gtest finds the printers beside the types, which Petrin names from the platform layer.
namespace platform::geometry {

void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const Size& s, std::ostream* os) { *os << "(" << s.width << " x " << s.height << ")"; }
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

}

namespace { namespace TAVRO_TEST_FILE {

using petrin::Anchor;
using petrin::Point;
using petrin::Rect;
using petrin::Size;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Rect rect(double x, double y, double w, double h) { return Rect::make(x, y, w, h); }

TEST(GeometryRounding, RoundsHalfAwayFromZero)
{
    struct Case {
        double value;
        double expected;
    };
    Case const cases[] = {
        {0.5, 1}, {-0.5, -1}, {2.5, 3}, {-2.5, -3}, {0.49999999999999994, 0}, {-0.49999999999999994, 0},
        {1.4, 1}, {-1.6, -2}, {0, 0}, {4503599627370497.0, 4503599627370497.0}, {1e300, 1e300},
    };
    for (Case const& c : cases)
        EXPECT_EQ(petrin::round(c.value), c.expected) << "round(" << c.value << ")";
    EXPECT_TRUE(std::isnan(petrin::round(nan)));
    EXPECT_EQ(petrin::round(infinity), infinity);
}

TEST(GeometryRounding, RoundsRectangleFieldByField)
{
    EXPECT_EQ(petrin::round(rect(0.4, 0.4, 0.4, 0.4)), rect(0, 0, 0, 0));
    EXPECT_EQ(petrin::round(rect(0.5, -0.5, 2.5, -2.5)), rect(1, -1, 3, -3));
    EXPECT_EQ(petrin::round(Point {2.5, -0.49999999999999994}), (Point {3, 0}));
    EXPECT_EQ(petrin::round(Size {0.5, 1.49}), (Size {1, 1}));
    EXPECT_EQ(petrin::floor(Point {1.5, -1.5}), (Point {1, -2}));
    EXPECT_EQ(petrin::ceil(Size {1.5, -1.5}), (Size {2, -1}));
}

TEST(GeometryFunctions, MaxAndMinKeepTheFirstComponentOnNaN)
{
    EXPECT_EQ(petrin::max(Point {1, 5}, Point {3, 2}), (Point {3, 5}));
    EXPECT_EQ(petrin::min(Size {1, 5}, Size {3, 2}), (Size {1, 2}));
    EXPECT_EQ(petrin::max(Point {1, 2}, Point {nan, nan}), (Point {1, 2}));
    Point const firstNaN = petrin::min(Point {nan, 2}, Point {1, 1});
    EXPECT_TRUE(std::isnan(firstNaN.x));
    EXPECT_EQ(firstNaN.y, 1);
}

TEST(GeometryFunctions, Distances)
{
    EXPECT_EQ(petrin::hypot(Point {3, 4}), 5);
    EXPECT_EQ(petrin::hypot(Size {6, 8}), 10);
    EXPECT_EQ(petrin::hypot(Point {1, 1}, Point {4, 5}), 5);
}

TEST(GeometryPoint, TranslatesAndScales)
{
    Point p {1, 2};
    p.translate(1);
    EXPECT_EQ(p, (Point {2, 3}));
    p.translateX(-2);
    p.translateY(1);
    EXPECT_EQ(p, (Point {0, 4}));
    EXPECT_EQ(p.translating(Point {1, 1}), (Point {1, 5}));
    EXPECT_EQ(p, (Point {0, 4})) << "the -ing form leaves the receiver alone";
    Point const moved = Point {0, 0}.translatingDistance(2, std::acos(-1.0) / 2);
    EXPECT_NEAR(moved.x, 0, 1e-12);
    EXPECT_NEAR(moved.y, 2, 1e-12);
    EXPECT_EQ((Point {2, 3}).scaling(Size {2, 3}), (Point {4, 9}));
    EXPECT_EQ((Point {2, 3}).scalingY(2), (Point {2, 6}));
    p.scale(0.5);
    EXPECT_EQ(p, (Point {0, 2}));
}

TEST(GeometryPoint, OperatorsAndComparisons)
{
    EXPECT_EQ(-(Point {1, -2}), (Point {-1, 2}));
    EXPECT_EQ((Point {1, 2}) + (Size {10, 20}), (Point {11, 22}));
    EXPECT_EQ((Point {1, 2}) - (Point {1, 1}), (Point {0, 1}));
    EXPECT_EQ((Point {1, 2}) * 3, (Point {3, 6}));
    EXPECT_EQ((Point {3, 6}) / 3, (Point {1, 2}));
    Point p {1, 1};
    p += Size {1, 2};
    p *= 2;
    EXPECT_EQ(p, (Point {4, 6}));
    EXPECT_TRUE((Point {2, 2}) > (Point {1, 1}));
    EXPECT_FALSE((Point {2, 0}) > (Point {1, 1})) << "must hold for both components";
    EXPECT_FALSE((Point {2, 0}) < (Point {1, 1}));
    EXPECT_TRUE((Point {1, 1}) <= (Size {1, 2}));
    EXPECT_TRUE((Size {3, 3}) >= (Point {3, 2}));
    EXPECT_EQ((Size {1, 2}) + (Point {1, 1}), (Size {2, 3}));
    EXPECT_EQ(Point::infinite(), (Point {infinity, infinity}));
    EXPECT_EQ(Size::infinite(), (Size {infinity, infinity}));
    EXPECT_EQ(Size::square(3), (Size {3, 3}));
    EXPECT_EQ(Size::with(Point {1, 2}), (Size {1, 2}));
}

TEST(GeometrySize, FittingAndFilling)
{
    struct Case {
        Size receiver;
        Size box;
        Size fitting;
        Size filling;
    };
    Case const cases[] = {
        {{200, 100}, {100, 100}, {100, 50}, {200, 100}},
        {{50, 50}, {100, 100}, {100, 100}, {100, 100}},
        {{100, 200}, {100, 100}, {50, 100}, {100, 200}},
        {{16, 9}, {1920, 1200}, {1920, 1080}, {16 * (1200.0 / 9), 1200}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.receiver.fitting(c.box), c.fitting);
        EXPECT_EQ(c.receiver.filling(c.box), c.filling);
    }
    EXPECT_EQ((Size {20, 10}).fittingWidth(40), (Size {40, 20}));
    EXPECT_EQ((Size {20, 10}).fittingHeight(40), (Size {80, 40}));
    EXPECT_EQ((Size {20, 10}).fillingHeight(5), (Size {10, 5}));
    EXPECT_EQ((Size {20, 10}).fillingWidth(10), (Size {10, 5}));
    // Equal ratios, here both infinite, and NaN ratios give the box itself.
    EXPECT_EQ((Size {0, 0}).fitting(Size {5, 7}), (Size {5, 7}));
    EXPECT_EQ((Size {0, 0}).filling(Size {0, 0}), (Size {0, 0}));
}

TEST(GeometrySize, FittingAndFillingARectangleCentresTheSize)
{
    EXPECT_EQ((Size {200, 100}).fitting(rect(10, 10, 100, 100)), rect(10, 35, 100, 50));
    EXPECT_EQ((Size {200, 100}).filling(rect(10, 10, 100, 100)), rect(-40, 10, 200, 100));
}

TEST(GeometryRect, StandardisingAccessors)
{
    Rect const r = rect(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 6);
    EXPECT_EQ(r.standardized(), rect(6, 14, 4, 6));
    EXPECT_EQ(Rect::spanning({10, 0}, {0, 5}), rect(0, 0, 10, 5));
}

TEST(GeometryRect, NullRectangleInsetAndIntersection)
{
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_FALSE(rect(0, 0, 0, 0).isNull());
    EXPECT_TRUE(rect(0, 0, 0, 5).isEmpty());

    EXPECT_EQ(rect(0, 0, 10, 10).insetBy(2), rect(2, 2, 6, 6));
    EXPECT_EQ(rect(10, 10, -10, -10).insetBy(1), rect(1, 1, 8, 8)) << "standardised first";
    EXPECT_EQ(rect(0, 0, 10, 10).insetBy(5), rect(5, 5, 0, 0)) << "a side of exactly zero stays";
    EXPECT_TRUE(rect(0, 0, 10, 10).insetBy(6).isNull()) << "inset past zero";
    EXPECT_TRUE(rect(0, 0, 10, 100).insetX(5.5).isNull());
    EXPECT_EQ(rect(0, 0, 10, 10).insetY(-1), rect(0, -1, 10, 12));
    EXPECT_TRUE(Rect::null().insetBy(-10).isNull());

    EXPECT_EQ(rect(0, 0, 10, 10).intersection(rect(5, -5, 10, 10)), rect(5, 0, 5, 5));
    EXPECT_EQ(rect(10, 10, -10, -10).intersection(rect(5, 5, 10, 10)), rect(5, 5, 5, 5));
    EXPECT_EQ(rect(0, 0, 10, 10).intersection(rect(10, 0, 10, 10)), rect(10, 0, 0, 10))
        << "rectangles sharing an edge meet in a zero-width rectangle";
    EXPECT_TRUE(rect(0, 0, 10, 10).intersection(rect(11, 0, 10, 10)).isNull());
    EXPECT_TRUE(rect(0, 0, 10, 10).intersection(Rect::null()).isNull());
}

TEST(GeometryRect, ReadsAnchors)
{
    Rect const r = rect(0, 0, 10, 20);
    EXPECT_EQ(r.topLeft(), (Point {0, 0}));
    EXPECT_EQ(r.topRight(), (Point {10, 0}));
    EXPECT_EQ(r.bottomLeft(), (Point {0, 20}));
    EXPECT_EQ(r.bottomRight(), (Point {10, 20}));
    EXPECT_EQ(r.center(), (Point {5, 10}));
    EXPECT_EQ(r.centerLeft(), (Point {0, 10}));
    EXPECT_EQ(r.centerRight(), (Point {10, 10}));
    EXPECT_EQ(r.centerTop(), (Point {5, 0}));
    EXPECT_EQ(r.centerBottom(), (Point {5, 20}));
}

TEST(GeometryRect, AssigningAnchorsMovesTheNamedEdges)
{
    struct Case {
        Rect start;
        Anchor anchor;
        Point p;
        Rect expected;
    };
    Case const cases[] = {
        {rect(0, 0, 10, 10), Anchor::topLeft, {2, 3}, rect(2, 3, 8, 7)},
        {rect(0, 0, 10, 10), Anchor::bottomRight, {12, 12}, rect(0, 0, 12, 12)},
        {rect(0, 0, 10, 10), Anchor::centerLeft, {2, 6}, rect(2, 1, 8, 8)},
        {rect(0, 0, 4, 6), Anchor::center, {5, 5}, rect(3, 2, 4, 6)},
        {rect(0, 0, 10, 10), Anchor::topRight, {12, 2}, rect(0, 2, 12, 8)},
        {rect(0, 0, 10, 10), Anchor::bottomLeft, {-2, 8}, rect(-2, 0, 12, 8)},
        {rect(0, 0, 10, 10), Anchor::centerRight, {8, 4}, rect(0, -1, 8, 12)},
        {rect(0, 0, 10, 10), Anchor::centerTop, {4, 3}, rect(-1, 3, 12, 7)},
        {rect(0, 0, 10, 10), Anchor::centerBottom, {5, 12}, rect(0, 0, 10, 12)},
    };
    for (Case const& c : cases) {
        Rect r = c.start;
        r.setAnchor(c.anchor, c.p);
        EXPECT_EQ(r, c.expected) << "anchor " << static_cast<int>(c.anchor);
    }
}

TEST(GeometryRect, ModifyingAnAnchorEqualsReadThenAssign)
{
    Rect viaModify = rect(0, 0, 10, 10);
    viaModify.modifyAnchor(Anchor::topLeft, [](Point& p) { p.translate(2, 3); });
    Rect viaAssign = rect(0, 0, 10, 10);
    viaAssign.setTopLeft(viaAssign.topLeft().translating(2, 3));
    EXPECT_EQ(viaModify, viaAssign);
    EXPECT_EQ(viaModify, rect(2, 3, 8, 7));
}

TEST(GeometryRect, AlignsAgainstAnotherRectangle)
{
    Rect const r = rect(100, 0, 50, 50);
    Rect const box = rect(0, 7, 10, 10);
    EXPECT_EQ(box.alignedOuterLeft(r).origin.x, 90);
    EXPECT_EQ(box.alignedOuterLeft(r, 4), rect(86, 7, 10, 10));
    EXPECT_EQ(box.alignedInnerLeft(r, 4).origin.x, 104);
    EXPECT_EQ(box.alignedInnerRight(r, 4).origin.x, 136);
    EXPECT_EQ(box.alignedOuterRight(r, 4).origin.x, 154);
    EXPECT_EQ(box.alignedOuterTop(r, 2), rect(0, -12, 10, 10));
    EXPECT_EQ(box.alignedInnerTop(r).origin.y, 0);
    EXPECT_EQ(box.alignedInnerBottom(r).origin.y, 40);
    EXPECT_EQ(box.alignedOuterBottom(r, 1).origin.y, 51);
    EXPECT_EQ(box.centeredIn(r), rect(120, 20, 10, 10));
    EXPECT_EQ(box.alignedCenter(r), box.centeredIn(r));
    EXPECT_EQ(box.centeredHorizontally(r), rect(120, 7, 10, 10));
    EXPECT_EQ(box.centeredVertically(r), rect(0, 20, 10, 10));
    EXPECT_EQ(box.centeredAt({0, 0}), rect(-5, -5, 10, 10));
}

TEST(GeometryRect, ContainsInAnotherRectangle)
{
    Rect const r = rect(0, 0, 100, 100);
    EXPECT_EQ(rect(-5, 0, 10, 10).containedHorizontally(r), rect(0, 0, 10, 10));
    EXPECT_EQ(rect(95, 0, 10, 10).containedHorizontally(r), rect(90, 0, 10, 10));
    EXPECT_EQ(rect(0, 0, 101, 10).containedHorizontally(r), std::nullopt);
    EXPECT_EQ(rect(3, 0, 100, 10).containedHorizontally(r), rect(0, 0, 100, 10));
    EXPECT_EQ(rect(20, 0, 10, 10).containedHorizontally(r), rect(20, 0, 10, 10));
    EXPECT_EQ(rect(95, -5, 10, 10).containedIn(r), rect(90, 0, 10, 10));
    EXPECT_EQ(rect(95, 0, 10, 120).containedIn(r), std::nullopt);
    EXPECT_EQ(rect(0, 95, 10, 10).containedVertically(r), rect(0, 90, 10, 10));
}

TEST(GeometryRect, ScalesAboutAPivot)
{
    EXPECT_EQ(rect(0, 0, 10, 10).scalingWidth(2, Point {10, 10}), rect(-10, 0, 20, 10));
    EXPECT_EQ(rect(0, 0, 10, 10).scalingWidth(2), rect(0, 0, 20, 10));
    EXPECT_EQ(rect(0, 0, 10, 10).scalingHeight(0.5, Point {0, 10}), rect(0, 5, 10, 5));
    // Every corner lands at pivot + (corner − pivot)·k.
    Rect const scaled = rect(10, 20, 30, 40).scaling(2, Point {15, 25});
    EXPECT_EQ(scaled.topLeft(), (Point {15 + (10 - 15) * 2, 25 + (20 - 25) * 2}));
    EXPECT_EQ(scaled.bottomRight(), (Point {15 + (40 - 15) * 2, 25 + (60 - 25) * 2}));
    EXPECT_EQ(rect(1, 1, 2, 2).scaling(Size {2, 3}), rect(1, 1, 4, 6));
    Rect inPlace = rect(0, 0, 10, 10);
    inPlace.scale(Point {2, 2}, Point {5, 5});
    EXPECT_EQ(inPlace, rect(-5, -5, 20, 20));
}

TEST(GeometryRect, BoundsFlipsAndIntersects)
{
    EXPECT_EQ(rect(15, 25, 5, 5).boundBy(rect(10, 20, 100, 100)), rect(5, 5, 5, 5));
    EXPECT_EQ(rect(0, 0, 5, 5).boundBy(rect(10, 10, 5, 5)), std::nullopt);
    EXPECT_EQ(rect(0, 0, 50, 50).boundBy(rect(40, 40, 100, 100)), rect(-40, -40, 50, 50)) << "not clipped";

    Rect const r = rect(0, 0, 100, 50);
    EXPECT_EQ(rect(10, 5, 20, 10).flipHorizontally(r), rect(70, 5, 20, 10));
    EXPECT_EQ(rect(10, 5, 20, 10).flipVertically(r), rect(10, 35, 20, 10));
    EXPECT_EQ(rect(10, 5, 20, 10).flipInside(r), rect(70, 35, 20, 10));

    EXPECT_FALSE(rect(0, 0, 10, 1).intersectsHorizontally(rect(10, 0, 10, 1)));
    EXPECT_TRUE(rect(0, 0, 9.5, 1).intersectsHorizontally(rect(9, 5, 11, 1)));
    EXPECT_TRUE(rect(0, 0, 1, 10).intersectsVertically(rect(0, 9, 1, 11)));
    EXPECT_FALSE(rect(0, 0, 1, 10).intersectsVertically(rect(0, 10, 1, 10)));
}

TEST(GeometryRect, TranslatesAndOperators)
{
    Rect r = rect(1, 2, 3, 4);
    r.translate(Point {1, 1});
    EXPECT_EQ(r, rect(2, 3, 3, 4));
    EXPECT_EQ(r.translatingX(-2).translatingY(-3), rect(0, 0, 3, 4));
    EXPECT_EQ(rect(0, 0, -4, 4) + (Size {1, 1}), rect(0, 0, 5, 5)) << "size from the standardised extents";
    EXPECT_EQ(rect(0, 0, 4, 4) - (Size {1, 2}), rect(0, 0, 3, 2));
    EXPECT_EQ(rect(1, 1, -4, 4) + (Point {1, 1}), rect(2, 2, 4, 4));
    EXPECT_EQ(rect(1, 1, 4, 4) - (Point {1, 1}), rect(0, 0, 4, 4));
    EXPECT_EQ(rect(1, 2, 3, 4) * 2, rect(2, 4, 6, 8));
    EXPECT_EQ(rect(2, 4, 6, 8) / 2, rect(1, 2, 3, 4));
    Rect s = rect(1, 2, 3, 4);
    s *= 2;
    s -= Point {2, 4};
    EXPECT_EQ(s, rect(0, 0, 6, 8));
}

}}
