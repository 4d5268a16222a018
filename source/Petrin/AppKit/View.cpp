#include "Petrin/AppKit/View.hpp"

#include <algorithm>

namespace petrin {

void addSubview(QWidget& view, QWidget* subview)
{
    if (!subview)
        return;
    bool const hiddenOnPurpose = subview->isHidden() && subview->testAttribute(Qt::WA_WState_ExplicitShowHide);
    subview->setParent(&view);
    subview->raise();
    if (!hiddenOnPurpose)
        subview->show();
}

void addSubview(QWidget& view, QWidget* subview, WindowOrderingMode place, QWidget* relativeTo)
{
    if (!subview)
        return;
    addSubview(view, subview);
    if (relativeTo && relativeTo->parentWidget() == &view && relativeTo != subview) {
        if (place == WindowOrderingMode::below)
            subview->stackUnder(relativeTo);
        else if (place == WindowOrderingMode::above) {
            subview->stackUnder(relativeTo);
            relativeTo->stackUnder(subview);
        }
    } else if (place == WindowOrderingMode::below) {
        subview->lower();
    }
}

void addSubviews(QWidget& view, const std::vector<QWidget*>& subviews)
{
    for (QWidget* subview : subviews)
        addSubview(view, subview);
}

void removeSubview(QWidget& view, QWidget* subview)
{
    if (!subview || subview->parentWidget() != &view)
        return;
    subview->hide();
    subview->setParent(nullptr);
}

void removeSubviews(QWidget& view, const std::vector<QWidget*>& subviews)
{
    for (QWidget* subview : subviews)
        removeSubview(view, subview);
}

std::vector<QWidget*> subviews(const QWidget& view)
{
    std::vector<QWidget*> children;
    for (QObject* child : view.children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            children.push_back(widget);
    }
    return children;
}

QWidget* subviewWithIdentifier(const QWidget& view, const QString& identifier)
{
    for (QWidget* subview : subviews(view)) {
        if (!subview->objectName().isEmpty() && subview->objectName() == identifier)
            return subview;
        if (QWidget* const found = subviewWithIdentifier(*subview, identifier))
            return found;
    }
    return nullptr;
}

Constraints constraintsWith(const QWidget& view, const QWidget* other)
{
    Constraints gathered = constraints(view);
    if (QWidget const* const parent = view.parentWidget()) {
        Constraints const ofParent = constraints(*parent);
        gathered.insert(gathered.end(), ofParent.begin(), ofParent.end());
    }
    Constraints joined;
    for (auto const& c : gathered) {
        bool const fromView = c->firstItem() == &view && (!other || c->secondItem() == other);
        bool const toView = c->secondItem() == &view && (!other || c->firstItem() == other);
        if (fromView || toView)
            joined.push_back(c);
    }
    return joined;
}

Constraints constraintsWith(const QWidget& view, const std::vector<const QWidget*>& others)
{
    Constraints joined;
    for (QWidget const* other : others) {
        Constraints const some = constraintsWith(view, other);
        joined.insert(joined.end(), some.begin(), some.end());
    }
    return joined;
}

namespace {

Constraints withAttribute(const Constraints& list, const QWidget* item, LayoutAttribute attribute)
{
    Constraints kept;
    for (auto const& c : list) {
        if ((c->firstItem() == item && c->firstAttribute() == attribute)
            || (c->secondItem() == item && c->secondAttribute() == attribute))
            kept.push_back(c);
    }
    return kept;
}

std::shared_ptr<LayoutConstraint> first(const Constraints& list)
{
    return list.empty() ? nullptr : list.front();
}

}

Constraints constraintsBy(const QWidget& view, LayoutAttribute attribute)
{
    return withAttribute(constraintsWith(view, nullptr), &view, attribute);
}

std::shared_ptr<LayoutConstraint> constraintBy(const QWidget& view, LayoutAttribute attribute)
{
    return first(constraintsBy(view, attribute));
}

Constraints constraintsWith(const QWidget& view, const QWidget* other, LayoutAttribute attribute)
{
    return withAttribute(constraintsWith(view, other), other, attribute);
}

std::shared_ptr<LayoutConstraint> constraintWith(const QWidget& view, const QWidget* other, LayoutAttribute attribute)
{
    return first(constraintsWith(view, other, attribute));
}

QWidget& removeConstraints(QWidget& view)
{
    LayoutConstraint::deactivate(constraintsWith(view, nullptr));
    return view;
}

QWidget& removeConstraints(QWidget& view, const QWidget* other)
{
    LayoutConstraint::deactivate(constraintsWith(view, other));
    return view;
}

QWidget& removeConstraints(QWidget& view, const std::vector<const QWidget*>& others)
{
    LayoutConstraint::deactivate(constraintsWith(view, others));
    return view;
}

}
