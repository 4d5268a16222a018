#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/VisualEffectView.hpp"
#include "Support/WidgetApplication.hpp"

#include <stdexcept>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

class NamedAppearanceTest : public support::WidgetTest { };

TEST_F(NamedAppearanceTest, AWidgetTakesTheNearestOwnAppearanceUpItsTree)
{
    QWidget outer;
    auto* middle = new QWidget(&outer);
    auto* inner = new QWidget(middle);
    EXPECT_EQ(effectiveAppearance(inner), Appearance::application());
    setAppearance(&outer, Appearance::darkAqua());
    EXPECT_EQ(effectiveAppearance(inner), Appearance::darkAqua());
    setAppearance(middle, Appearance::vibrantLight());
    EXPECT_EQ(effectiveAppearance(inner), Appearance::vibrantLight());
    EXPECT_EQ(effectiveAppearance(&outer), Appearance::darkAqua());
    // The palette reaches the subtree.
    EXPECT_EQ(inner->palette().color(QPalette::Window), systemColor(SystemColor::windowBackground, Appearance::vibrantLight()));
    setAppearance(middle, std::nullopt);
    EXPECT_EQ(appearance(middle), std::nullopt);
    EXPECT_EQ(effectiveAppearance(inner), Appearance::darkAqua());
    EXPECT_EQ(inner->palette().color(QPalette::Window), systemColor(SystemColor::windowBackground, Appearance::darkAqua()));
}

TEST_F(NamedAppearanceTest, EachSetAppearanceSignalsOnce)
{
    QWidget widget;
    int changes = 0;
    QObject::connect(appearanceNotifier(&widget), &AppearanceNotifier::appearanceChanged, [&] { ++changes; });
    setAppearance(&widget, Appearance::darkAqua());
    setAppearance(&widget, Appearance::darkAqua());
    setAppearance(&widget, std::nullopt);
    EXPECT_EQ(changes, 3);
}

TEST_F(NamedAppearanceTest, AScopeRestoresTheCurrentAppearanceOnEveryWayOut)
{
    auto before = Appearance::current();
    {
        Appearance::Scope scope(Appearance::vibrantDark());
        EXPECT_EQ(Appearance::current(), Appearance::vibrantDark());
        {
            Appearance::Scope inner(Appearance::aqua());
            Appearance::setCurrent(Appearance::darkAqua());
        }
        EXPECT_EQ(Appearance::current(), Appearance::vibrantDark());
    }
    EXPECT_EQ(Appearance::current(), before);
    EXPECT_THROW(
        {
            Appearance::Scope scope(Appearance::darkAqua());
            throw std::runtime_error("drawing failed");
        },
        std::runtime_error);
    EXPECT_EQ(Appearance::current(), before);
}

TEST_F(NamedAppearanceTest, SystemColorsFollowTheAppearance)
{
    EXPECT_EQ(systemColor(SystemColor::shadow, Appearance::aqua()), QColor(Qt::black));
    EXPECT_EQ(systemColor(SystemColor::darkGray, Appearance::darkAqua()), QColor(0x55, 0x55, 0x55));
    EXPECT_EQ(systemColor(SystemColor::lightGray, Appearance::aqua()), QColor(0xAA, 0xAA, 0xAA));
    EXPECT_NE(systemColor(SystemColor::label, Appearance::aqua()), systemColor(SystemColor::label, Appearance::darkAqua()));
    EXPECT_NE(systemColor(SystemColor::windowBackground, Appearance::vibrantLight()),
              systemColor(SystemColor::windowBackground, Appearance::vibrantDark()));
}

TEST_F(NamedAppearanceTest, AVisualEffectViewTintsByItsEffectiveAppearance)
{
    QWidget parent;
    auto* view = new VisualEffectView(&parent);
    view->setMaterial(VisualEffectView::Material::popover);
    auto light = view->tint();
    setAppearance(&parent, Appearance::vibrantDark());
    EXPECT_NE(view->tint(), light);
    EXPECT_LT(view->tint().lightness(), light.lightness());
}

}}
}
