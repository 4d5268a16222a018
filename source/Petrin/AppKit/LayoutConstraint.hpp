#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace petrin {

enum class LayoutAttribute {
    notAnAttribute,
    left,
    right,
    top,
    bottom,
    leading,
    trailing,
    width,
    height,
    centerX,
    centerY,
    lastBaseline,
    firstBaseline,
};

enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// How strongly a constraint holds: `required` always, lower values only as far as the
// required ones allow (a higher value wins over a lower one).
using LayoutPriority = double;
namespace layoutPriority {
inline constexpr LayoutPriority required = 1000;
inline constexpr LayoutPriority defaultHigh = 750;
inline constexpr LayoutPriority defaultLow = 250;
}

// A layout rule between two widgets: firstItem.firstAttribute (relation)
// secondItem.secondAttribute × multiplier + constant. Data only: whoever lays the
// widgets out reads the active constraints a widget holds. Activation hands the
// constraint to the nearest common ancestor of its items (the first item alone
// when there is no second); deactivation takes it back. Items are watched, not
// owned; a deleted widget reads as absent. Main thread only.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    static std::shared_ptr<LayoutConstraint> make(QWidget* firstItem, LayoutAttribute firstAttribute,
        LayoutRelation relation, QWidget* secondItem, LayoutAttribute secondAttribute, double multiplier = 1,
        double constant = 0);

    QWidget* firstItem() const { return m_firstItem.data(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    QWidget* secondItem() const { return m_secondItem.data(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    void setConstant(double constant) { m_constant = constant; }
    LayoutPriority priority() const { return m_priority; }
    void setPriority(LayoutPriority priority) { m_priority = priority; }

    bool isActive() const;
    void setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

private:
    LayoutConstraint(QWidget* firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, QWidget* secondItem,
        LayoutAttribute secondAttribute, double multiplier, double constant);

    QPointer<QWidget> m_firstItem;
    LayoutAttribute m_firstAttribute;
    LayoutRelation m_relation;
    QPointer<QWidget> m_secondItem;
    LayoutAttribute m_secondAttribute;
    double m_multiplier;
    double m_constant;
    LayoutPriority m_priority = layoutPriority::required;
};

enum class LayoutOrientation { horizontal, vertical };

// How much a widget resists growing beyond (hugging) and shrinking below (compression
// resistance) its intrinsic size, per orientation; 250 and 750 until set.
LayoutPriority contentHuggingPriority(const QWidget& view, LayoutOrientation orientation);
void setContentHuggingPriority(QWidget& view, LayoutPriority priority, LayoutOrientation orientation);
LayoutPriority contentCompressionResistancePriority(const QWidget& view, LayoutOrientation orientation);
void setContentCompressionResistancePriority(QWidget& view, LayoutPriority priority, LayoutOrientation orientation);

// The constraints a widget holds, in the order they were added.
std::vector<std::shared_ptr<LayoutConstraint>> constraints(const QWidget& view);
// Makes `view` hold the constraint (taking it from any other holder).
void addConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint);
void removeConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint);

}
