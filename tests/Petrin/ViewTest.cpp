#include "Petrin/AppKit/View.hpp"

#include "Support/WidgetApplication.hpp"

#include <QWidget>

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using petrin::LayoutAttribute;
using petrin::LayoutConstraint;
using petrin::LayoutRelation;

QWidget* named(QWidget* parent, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

class ViewTest : public support::WidgetTest {
protected:
    QWidget root;
};

TEST_F(ViewTest, FindsSubviewsDepthFirstInPreOrder)
{
    root.setObjectName("target");
    QWidget* first = named(&root, "first");
    QWidget* grandchild = named(first, "target");
    named(&root, "target");
    EXPECT_EQ(petrin::subviewWithIdentifier(root, "target"), grandchild) << "the first subview's grandchild comes first";
    EXPECT_EQ(petrin::subviewWithIdentifier(*grandchild, "target"), nullptr) << "never the receiver itself";
    EXPECT_EQ(petrin::subviewWithIdentifier(root, "missing"), nullptr);
    EXPECT_EQ(petrin::subviewWithIdentifier(root, ""), nullptr) << "a view without identifier never matches";
}

TEST_F(ViewTest, AddsAndRemovesSubviews)
{
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    petrin::addSubviews(root, {a, b});
    EXPECT_EQ(petrin::subviews(root), (std::vector<QWidget*> {a, b}));
    petrin::addSubview(root, c, petrin::WindowOrderingMode::below, b);
    EXPECT_EQ(petrin::subviews(root), (std::vector<QWidget*> {a, c, b}));
    petrin::addSubview(root, c, petrin::WindowOrderingMode::above, b);
    EXPECT_EQ(petrin::subviews(root), (std::vector<QWidget*> {a, b, c}));
    petrin::addSubview(root, c, petrin::WindowOrderingMode::below, nullptr);
    EXPECT_EQ(petrin::subviews(root), (std::vector<QWidget*> {c, a, b}));

    QWidget other;
    petrin::removeSubview(other, a);
    EXPECT_EQ(a->parentWidget(), &root) << "a view that belongs elsewhere stays";
    petrin::removeSubviews(root, {a, b});
    EXPECT_EQ(petrin::subviews(root), (std::vector<QWidget*> {c}));
    EXPECT_EQ(a->parentWidget(), nullptr);
    delete a;
    delete b;
}

TEST_F(ViewTest, AddedSubviewsShowUnlessHiddenOnPurpose)
{
    root.show();
    auto* shown = new QWidget;
    auto* hidden = new QWidget;
    hidden->hide();
    petrin::addSubviews(root, {shown, hidden});
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

class ConstraintTest : public ViewTest {
protected:
    ConstraintTest()
    {
        container = named(&root, "container");
        subview = named(container, "subview");
        sibling = named(container, "sibling");
    }

    std::shared_ptr<LayoutConstraint> tie(QWidget* a, LayoutAttribute aa, QWidget* b, LayoutAttribute ba, double constant = 0)
    {
        auto constraint = LayoutConstraint::make(a, aa, LayoutRelation::equal, b, ba, 1, constant);
        constraint->setActive(true);
        return constraint;
    }

    QWidget* container = nullptr;
    QWidget* subview = nullptr;
    QWidget* sibling = nullptr;
};

TEST_F(ConstraintTest, ActivationHandsConstraintsToTheNearestCommonAncestor)
{
    auto const toContainer = tie(subview, LayoutAttribute::top, container, LayoutAttribute::top, 8);
    auto const toSibling = tie(subview, LayoutAttribute::left, sibling, LayoutAttribute::right);
    auto const width = tie(subview, LayoutAttribute::width, nullptr, LayoutAttribute::notAnAttribute, 20);
    EXPECT_EQ(petrin::constraints(*container), (petrin::Constraints {toContainer, toSibling}));
    EXPECT_EQ(petrin::constraints(*subview), (petrin::Constraints {width}));
    EXPECT_TRUE(toSibling->isActive());
    toSibling->setActive(false);
    EXPECT_FALSE(toSibling->isActive());
    EXPECT_EQ(petrin::constraints(*container), (petrin::Constraints {toContainer}));
}

TEST_F(ConstraintTest, LooksUpConstraintsOfTheViewAndItsParent)
{
    auto const width = tie(subview, LayoutAttribute::width, nullptr, LayoutAttribute::notAnAttribute, 20);
    auto const top = tie(subview, LayoutAttribute::top, container, LayoutAttribute::top, 8);
    auto const bottom = tie(subview, LayoutAttribute::top, container, LayoutAttribute::bottom);
    auto const siblings = tie(sibling, LayoutAttribute::left, subview, LayoutAttribute::right);
    auto const unrelated = tie(sibling, LayoutAttribute::top, container, LayoutAttribute::top);

    EXPECT_EQ(petrin::constraintsWith(*subview, nullptr), (petrin::Constraints {width, top, bottom, siblings}));
    EXPECT_EQ(petrin::constraintsWith(*subview, container), (petrin::Constraints {top, bottom}));
    EXPECT_EQ(petrin::constraintsWith(*subview, {container, sibling, container}),
        (petrin::Constraints {top, bottom, siblings, top, bottom}));

    EXPECT_EQ(petrin::constraintBy(*subview, LayoutAttribute::top), top);
    EXPECT_EQ(petrin::constraintsBy(*subview, LayoutAttribute::top), (petrin::Constraints {top, bottom}));
    EXPECT_EQ(petrin::constraintWith(*subview, container, LayoutAttribute::top), top)
        << "the attribute is looked up on the container's side";
    EXPECT_EQ(petrin::constraintsWith(*subview, container, LayoutAttribute::bottom), (petrin::Constraints {bottom}));
    EXPECT_EQ(petrin::constraintBy(*subview, LayoutAttribute::height), nullptr);
    EXPECT_EQ(petrin::constraintsWith(*container, nullptr).size(), 3u) << "the three that involve it";
    (void)unrelated;
}

TEST_F(ConstraintTest, RemovingConstraintsDeactivatesOnlyThoseOfTheView)
{
    auto const width = tie(subview, LayoutAttribute::width, nullptr, LayoutAttribute::notAnAttribute, 20);
    auto const top = tie(subview, LayoutAttribute::top, container, LayoutAttribute::top, 8);
    auto const siblings = tie(sibling, LayoutAttribute::left, subview, LayoutAttribute::right);
    auto const unrelated = tie(sibling, LayoutAttribute::top, container, LayoutAttribute::top);

    QWidget& same = petrin::removeConstraints(*subview, sibling);
    EXPECT_EQ(&same, subview);
    EXPECT_FALSE(siblings->isActive());
    EXPECT_TRUE(top->isActive());

    petrin::removeConstraints(*subview);
    EXPECT_FALSE(width->isActive());
    EXPECT_FALSE(top->isActive());
    EXPECT_TRUE(unrelated->isActive());
}


TEST_F(ConstraintTest, PrioritiesAreRequiredUntilLoweredAndTravelWithTheirHolders)
{
    auto const width = tie(subview, LayoutAttribute::width, nullptr, LayoutAttribute::notAnAttribute, 20);
    EXPECT_EQ(width->priority(), petrin::layoutPriority::required);
    EXPECT_EQ(width->priority(), 1000);
    width->setPriority(petrin::layoutPriority::defaultLow);
    width->setActive(false);
    width->setActive(true);
    EXPECT_EQ(width->priority(), 250) << "kept across deactivation";

    using petrin::LayoutOrientation;
    for (auto const orientation : {LayoutOrientation::horizontal, LayoutOrientation::vertical}) {
        EXPECT_EQ(petrin::contentHuggingPriority(*subview, orientation), 250);
        EXPECT_EQ(petrin::contentCompressionResistancePriority(*subview, orientation), 750);
    }
    petrin::setContentHuggingPriority(*subview, 751, LayoutOrientation::vertical);
    petrin::setContentCompressionResistancePriority(*subview, 249, LayoutOrientation::horizontal);
    EXPECT_EQ(petrin::contentHuggingPriority(*subview, LayoutOrientation::vertical), 751);
    EXPECT_EQ(petrin::contentHuggingPriority(*subview, LayoutOrientation::horizontal), 250) << "per orientation";
    EXPECT_EQ(petrin::contentCompressionResistancePriority(*subview, LayoutOrientation::horizontal), 249);
    EXPECT_EQ(petrin::contentCompressionResistancePriority(*subview, LayoutOrientation::vertical), 750);
    EXPECT_EQ(petrin::contentHuggingPriority(*sibling, LayoutOrientation::vertical), 250) << "per widget";
}

}}
