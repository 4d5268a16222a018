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
};

// The constraints a widget holds, in the order they were added.
std::vector<std::shared_ptr<LayoutConstraint>> constraints(const QWidget& view);
// Makes `view` hold the constraint (taking it from any other holder).
void addConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint);
void removeConstraint(QWidget& view, const std::shared_ptr<LayoutConstraint>& constraint);

}
