#pragma once

#include "Petrin/AppKit/LayoutConstraint.hpp"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// Edits and lookups of the widget tree and of the layout constraints that tie a
// widget to others. Main thread only, like every widget call.
namespace petrin {

enum class WindowOrderingMode { below = -1, out = 0, above = 1 };

// Makes `subview` a child of `view`, on top of its siblings, shown unless it was
// hidden on purpose.
void addSubview(QWidget& view, QWidget* subview);
// As above, then stacked just above or below `relativeTo` (a sibling), or on top
// or at the bottom of all siblings when that is absent.
void addSubview(QWidget& view, QWidget* subview, WindowOrderingMode place, QWidget* relativeTo);
void addSubviews(QWidget& view, const std::vector<QWidget*>& subviews);
// Takes `subview` out of `view` only when `view` is its parent; it becomes a
// hidden parentless widget that the caller owns (to delete or add elsewhere).
void removeSubview(QWidget& view, QWidget* subview);
void removeSubviews(QWidget& view, const std::vector<QWidget*>& subviews);

// The children of `view` in stacking order, bottom first.
std::vector<QWidget*> subviews(const QWidget& view);

// The first widget below `view` whose object name equals `identifier`, depth first
// in pre-order (a child before its own children, those before its next sibling);
// never `view` itself. An empty name never matches.
QWidget* subviewWithIdentifier(const QWidget& view, const QString& identifier);

using Constraints = std::vector<std::shared_ptr<LayoutConstraint>>;

// The constraints of `view` and then of its parent that join `view` to `other`, or
// to anything when `other` is null.
Constraints constraintsWith(const QWidget& view, const QWidget* other);
// The same for each widget in turn, concatenated (a constraint can repeat).
Constraints constraintsWith(const QWidget& view, const std::vector<const QWidget*>& others);
// Of `constraintsWith(view, nullptr)`, those in which `view` has the attribute.
Constraints constraintsBy(const QWidget& view, LayoutAttribute attribute);
std::shared_ptr<LayoutConstraint> constraintBy(const QWidget& view, LayoutAttribute attribute);
// Of `constraintsWith(view, other)`, those in which `other` (not `view`) has the attribute.
Constraints constraintsWith(const QWidget& view, const QWidget* other, LayoutAttribute attribute);
std::shared_ptr<LayoutConstraint> constraintWith(const QWidget& view, const QWidget* other, LayoutAttribute attribute);

// Deactivates the constraints that join `view` to anything, to `other`, or to
// any of `others`; returns `view` for chaining.
QWidget& removeConstraints(QWidget& view);
QWidget& removeConstraints(QWidget& view, const QWidget* other);
QWidget& removeConstraints(QWidget& view, const std::vector<const QWidget*>& others);

}
