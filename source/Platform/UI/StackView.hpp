#pragma once

#include "Platform/Graphics/EdgeInsets.hpp"

#include <QWidget>

#include <map>
#include <vector>

class QBoxLayout;

namespace platform::ui {

enum class StackOrientation { horizontal, vertical };
// Across the stack: leading/top, centred, trailing/bottom, or stretched to fill.
enum class StackAlignment { leading, center, trailing, fill };
enum class StackDistribution { fill, fillEqually, equalSpacing };
// Where a group of views sits along the stack, with AppKit's raw values.
enum class StackGravity { leading = 1, center = 2, trailing = 3 };

// Arranges its arranged subviews in a row or column, in order, with spacing and edge
// insets; a hidden arranged view takes no space. Main thread only.
class StackView : public QWidget {
    Q_OBJECT

public:
    explicit StackView(QWidget* parent = nullptr);
    ~StackView() override;

    StackOrientation orientation() const { return m_orientation; }
    void setOrientation(StackOrientation orientation);
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    platform::graphics::EdgeInsets edgeInsets() const { return m_insets; }
    void setEdgeInsets(platform::graphics::EdgeInsets insets);
    StackAlignment alignment() const { return m_alignment; }
    void setAlignment(StackAlignment alignment);
    StackDistribution distribution() const { return m_distribution; }
    void setDistribution(StackDistribution distribution);

    void addArrangedSubview(QWidget* view);
    void insertArrangedSubview(QWidget* view, int index);
    // Stops arranging `view`; it stays a subview, as in AppKit.
    void removeArrangedSubview(QWidget* view);
    std::vector<QWidget*> arrangedSubviews() const;
    // Replaces the views of `gravity` with `views`, in order: the leading group (the
    // views arranged without a gravity too) comes first, then the centre group and
    // then the trailing one, free space stretching between the groups. The views
    // replaced stop being arranged and are hidden; they stay subviews.
    void setViews(const std::vector<QWidget*>& views, StackGravity gravity);
    std::vector<QWidget*> views(StackGravity gravity) const;
    // Every child widget: the arranged ones in their order, then the others.
    std::vector<QWidget*> subviews() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QBoxLayout* m_layout;
    std::vector<QWidget*> m_arranged;
    std::map<QWidget*, StackGravity> m_gravity;
    StackOrientation m_orientation = StackOrientation::horizontal;
    int m_spacing = 8;
    platform::graphics::EdgeInsets m_insets;
    StackAlignment m_alignment = StackAlignment::center;
    StackDistribution m_distribution = StackDistribution::fill;
};

}
