#include "Petrin/AppKit/LayoutConstraint.hpp"

#include <QObject>
#include <QVariant>

#include <algorithm>

namespace petrin {

namespace {

// The list of constraints a widget holds: a child object, so it goes with the widget.
class ConstraintHolder final : public QObject {
public:
    explicit ConstraintHolder(QWidget* view)
        : QObject(view)
    {
    }
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
};

ConstraintHolder* holderOf(const QWidget& view)
{
    for (QObject* child : view.children()) {
        if (auto* holder = dynamic_cast<ConstraintHolder*>(child))
            return holder;
    }
    return nullptr;
}

QWidget* commonAncestor(QWidget* first, QWidget* second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    for (QWidget* candidate = first; candidate; candidate = candidate->parentWidget()) {
        if (candidate == second || candidate->isAncestorOf(second))
            return candidate;
    }
    return nullptr;
}

QWidget* holdingView(const LayoutConstraint& constraint)
{
    for (QWidget* item : {constraint.firstItem(), constraint.secondItem()}) {
        for (QWidget* view = item; view; view = view->parentWidget()) {
            if (auto* holder = holderOf(*view)) {
                auto const& held = holder->constraints;
                if (std::any_of(held.begin(), held.end(), [&](const auto& c) { return c.get() == &constraint; }))
                    return view;
            }
        }
    }
    return nullptr;
}

}

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(QWidget* firstItem, LayoutAttribute firstAttribute,
    LayoutRelation relation, QWidget* secondItem, LayoutAttribute secondAttribute, double multiplier, double constant)
{
    return std::shared_ptr<LayoutConstraint>(
        new LayoutConstraint(firstItem, firstAttribute, relation, secondItem, secondAttribute, multiplier, constant));
}

LayoutConstraint::LayoutConstraint(QWidget* firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
    QWidget* secondItem, LayoutAttribute secondAttribute, double multiplier, double constant)
    : m_firstItem(firstItem)
    , m_firstAttribute(firstAttribute)
    , m_relation(relation)
    , m_secondItem(secondItem)
    , m_secondAttribute(secondAttribute)
    , m_multiplier(multiplier)
    , m_constant(constant)
{
}

bool LayoutConstraint::isActive() const
{
    return holdingView(*this) != nullptr;
}

void LayoutConstraint::setActive(bool active)
{
    QWidget* const holder = holdingView(*this);
    if (active == (holder != nullptr))
        return;
    if (!active) {
        removeConstraint(*holder, shared_from_this());
        return;
    }
    if (QWidget* const ancestor = commonAncestor(firstItem(), secondItem()))
        addConstraint(*ancestor, shared_from_this());
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (auto const& constraint : constraints)
        constraint->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (auto const& constraint : constraints)
        constraint->setActive(false);
}

namespace {

// Kept as dynamic properties, so they go with the widget.
const char* priorityName(bool hugging, LayoutOrientation orientation)
{
    if (hugging)
        return orientation == LayoutOrientation::horizontal ? "petrin.hugging.horizontal" : "petrin.hugging.vertical";
    return orientation == LayoutOrientation::horizontal ? "petrin.compression.horizontal" : "petrin.compression.vertical";
}

LayoutPriority storedPriority(const QWidget& view, const char* name, LayoutPriority fallback)
{
    const QVariant value = view.property(name);
    return value.isValid() ? value.toDouble() : fallback;
}

}

LayoutPriority contentHuggingPriority(const QWidget& view, LayoutOrientation orientation)
{
    return storedPriority(view, priorityName(true, orientation), layoutPriority::defaultLow);
}

void setContentHuggingPriority(QWidget& view, LayoutPriority priority, LayoutOrientation orientation)
{
    view.setProperty(priorityName(true, orientation), priority);
}

LayoutPriority contentCompressionResistancePriority(const QWidget& view, LayoutOrientation orientation)
{
    return storedPriority(view, priorityName(false, orientation), layoutPriority::defaultHigh);
}

void setContentCompressionResistancePriority(QWidget& view, LayoutPriority priority, LayoutOrientation orientation)
{
    view.setProperty(priorityName(false, orientation), priority);
}

std::vector<std::shared_ptr<LayoutConstraint>> constraints(const QWidget& view)
{
    auto const* holder = holderOf(view);
    return holder ? holder->constraints : std::vector<std::shared_ptr<LayoutConstraint>> {};
}

void addConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (QWidget* const current = holdingView(*constraint)) {
        if (current == &view)
            return;
        removeConstraint(*current, constraint);
    }
    auto* holder = holderOf(view);
    if (!holder)
        holder = new ConstraintHolder(&view);
    holder->constraints.push_back(constraint);
}

void removeConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (auto* holder = holderOf(view))
        std::erase(holder->constraints, constraint);
}

}
