#pragma once

#include "Bindle/Autodisposable.hpp"
#include "Platform/UI/TrackingArea.hpp"
#include "Tavro/UI/Component/Component.TableView.hpp"

#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

namespace tavro {

// A view of an interactive table's rows that learns where the mouse is over it (in
// its own coordinates), and none once the mouse has left it. Adopted by QWidgets.
class InteractiveTableSubview {
public:
    virtual ~InteractiveTableSubview() = default;
    virtual std::optional<QPointF> mouseLocation() const = 0;
    virtual void setMouseLocation(std::optional<QPointF> location) = 0;
};

// A widget inside a row that takes the focus on a click, selected row or not.
class InteractiveTableResponder {
public:
    virtual ~InteractiveTableResponder() = default;
};

// A table that tells the row view and the cell view under the mouse where the mouse
// is, so rows can change their look on hover. Main thread only.
class InteractiveTableView : public TableView, public platform::ui::TrackingAreaOwner {
    Q_OBJECT

public:
    explicit InteractiveTableView(QWidget* parent = nullptr);
    ~InteractiveTableView() override;

    std::shared_ptr<platform::ui::TrackingArea> trackingArea() const { return m_trackingArea; }
    // Removes the old area from the table and adds the new one.
    void setTrackingArea(std::shared_ptr<platform::ui::TrackingArea> area);
    QWidget* mouseRowView() const { return m_mouseRowView.data(); }
    QWidget* mouseCellView() const { return m_mouseCellView.data(); }

    void updateTrackingAreas() override;
    void mouseEntered(const platform::ui::TrackingEvent& event) override;
    void mouseExited(const platform::ui::TrackingEvent& event) override;
    void mouseMoved(const platform::ui::TrackingEvent& event) override;
    bool validateProposedFirstResponder(QWidget* widget, QEvent* event) override;

    // Tells the views under the mouse where it is, and those it left that it is gone.
    void synchronizeMouseViews();

protected:
    bool event(QEvent* event) override;
    void viewDidMoveToWindow();

private:
    bindle::AutodisposablePtr m_harkline;
    // Weak: a row view deleted by a reload reads as none.
    QPointer<QWidget> m_mouseRowView;
    QPointer<QWidget> m_mouseCellView;
    std::shared_ptr<platform::ui::TrackingArea> m_trackingArea;
    QPointer<QWidget> m_window;
};

}
