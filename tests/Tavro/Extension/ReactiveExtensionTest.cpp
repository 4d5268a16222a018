#include "Tavro/Extension/Extension.Reactive.hpp"

#include "Platform/UI/ViewController.hpp"
#include "Support/WidgetApplication.hpp"

#include <QPushButton>
#include <QWidget>

#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using Values = std::vector<bool>;

class ReactiveExtensionTest : public support::WidgetTest { };

TEST_F(ReactiveExtensionTest, TheHiddenFlagSendsItsValueThenEachHideAndShow)
{
    QWidget parent;
    auto* view = new QWidget(&parent);
    parent.show();
    auto hidden = isHiddenProperty(view);
    Values seen;
    auto observation = hidden->producer().startWithValues([&](bool value) { seen.push_back(value); });
    EXPECT_EQ(seen, Values { false });
    view->hide();
    view->show();
    EXPECT_EQ(seen, (Values { false, true, false }));
    // Hiding the parent leaves the view's own flag alone.
    parent.hide();
    EXPECT_EQ(seen, (Values { false, true, false }));

    hidden->setValue(true);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(hidden->value());
    EXPECT_EQ(seen, (Values { false, true, false, true }));
    observation->dispose();
}

TEST_F(ReactiveExtensionTest, TheEnabledFlagReadsWritesAndReportsChanges)
{
    auto* button = new QPushButton("Export");
    QWidget window;
    button->setParent(&window);
    auto enabled = isEnabledProperty(button);
    Values seen;
    auto observation = enabled->signal().observeValues([&](bool value) { seen.push_back(value); });
    EXPECT_TRUE(enabled->value());
    enabled->setValue(false);
    EXPECT_FALSE(button->isEnabled());
    button->setEnabled(true);
    EXPECT_EQ(seen, (Values { false, true }));

    // Values bound into it reach the control.
    auto pipe = platform::reactive::Signal<bool, platform::reactive::NoError>::pipe();
    auto binding = platform::reactive::bind(enabled->bindingTarget(), pipe.output);
    pipe.input.send(false);
    EXPECT_FALSE(button->isEnabled());
    observation->dispose();
}

TEST_F(ReactiveExtensionTest, TheSignalsEndWithTheirWidget)
{
    auto* view = new QWidget;
    auto hidden = isHiddenProperty(view);
    bool completed = false;
    hidden->signal().observeCompleted([&] { completed = true; });
    delete view;
    EXPECT_TRUE(completed);
    EXPECT_FALSE(hidden->value());
    hidden->setValue(true); // a write to a gone widget is dropped
}

TEST_F(ReactiveExtensionTest, DidDismissSendsOncePerCall)
{
    auto controller = platform::ui::ViewController::make();
    int dismissals = 0;
    bool completed = false;
    auto signal = didDismiss(controller);
    signal.observeValues([&](platform::reactive::Unit) { ++dismissals; });
    signal.observeCompleted([&] { completed = true; });
    controller->dismissController(nullptr);
    EXPECT_EQ(dismissals, 1);
    controller->dismissController(nullptr);
    controller->dismissController(nullptr);
    EXPECT_EQ(dismissals, 3);
    controller.reset();
    EXPECT_TRUE(completed);
}

}}
}
