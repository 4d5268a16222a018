#pragma once

#include "Vistrel/Selector/Selector.UI.hpp"

#include <QPainter>

#include <memory>
#include <vector>

namespace vistrel::test {

// A selector window painted in one colour, so captures can tell it from what lies below.
class PaintedWindow : public ScreenSelectorWindow {
public:
    QColor colour = QColor(90, 90, 90);

protected:
    friend class ScreenSelectorWindow;
    PaintedWindow() = default;
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

class ShieldWindow : public PaintedWindow, public ScreenSelectorShieldUIWindow {
protected:
    friend class ScreenSelectorWindow;
    ShieldWindow() = default;
};

class TestShield : public ScreenSelectorShieldUI {
public:
    TestShield() : m_window(ScreenSelectorWindow::make<ShieldWindow>()) { }
    bool isVisible() const override { return m_window->isVisible(); }
    void setVisible(bool visible) override { m_window->setVisible(visible); }
    std::shared_ptr<ScreenSelectorWindow> window() const override { return m_window; }
    std::optional<ScreenSelection> selection() const override { return m_selection; }
    void setSelection(std::optional<ScreenSelection> selection) override { m_selection = std::move(selection); }
    bool isAdjustable() const override { return m_adjustable; }
    void setAdjustable(bool adjustable) override { m_adjustable = adjustable; }

private:
    std::shared_ptr<ShieldWindow> m_window;
    std::optional<ScreenSelection> m_selection;
    bool m_adjustable = false;
};

class TestToolset : public ScreenSelectorToolsetUI {
public:
    TestToolset() : m_window(ScreenSelectorWindow::make<PaintedWindow>())
    {
        m_window->colour = QColor(20, 120, 220);
        m_window->resize(300, 40);
    }
    bool isVisible() const override { return m_window->isVisible(); }
    void setVisible(bool visible) override { m_window->setVisible(visible); }
    std::shared_ptr<ScreenSelectorWindow> window() const override { return m_window; }
    void setFrame(const petrin::Rect& frame) override
    {
        ++frameAssignments;
        ScreenSelectorToolsetUI::setFrame(frame);
    }
    std::optional<ScreenSelection::Mode> mode() const override { return m_mode; }
    void setMode(std::optional<ScreenSelection::Mode> mode) override { m_mode = mode; }
    std::optional<ScreenSelection> selection() const override { return m_selection; }
    void setSelection(std::optional<ScreenSelection> selection) override { m_selection = std::move(selection); }

    int frameAssignments = 0;

private:
    std::shared_ptr<PaintedWindow> m_window;
    std::optional<ScreenSelection::Mode> m_mode;
    std::optional<ScreenSelection> m_selection;
};

class TestFactory : public ScreenSelectorUIManagerFactory {
public:
    std::shared_ptr<ScreenSelectorShieldUI> constructShield() override
    {
        auto shield = std::make_shared<TestShield>();
        shields.push_back(shield);
        return shield;
    }
    std::shared_ptr<ScreenSelectorToolsetUI> constructToolset() override
    {
        toolset = std::make_shared<TestToolset>();
        return toolset;
    }

    std::vector<std::shared_ptr<TestShield>> shields;
    std::shared_ptr<TestToolset> toolset;
};

}
