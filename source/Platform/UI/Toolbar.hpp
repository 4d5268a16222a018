#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QToolBar>

#include <memory>
#include <vector>

namespace platform::ui {

// One item of a toolbar: a view shown in the strip inside a cell between the item's
// minimum and maximum sizes (an empty size leaves that bound to the view). Main
// thread only.
class ToolbarItem {
public:
    static std::shared_ptr<ToolbarItem> make(QString identifier);
    ~ToolbarItem();

    QString identifier() const { return m_identifier; }
    // The item takes the view; null without one.
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);
    QSize minSize() const { return m_minSize; }
    void setMinSize(QSize size);
    QSize maxSize() const { return m_maxSize; }
    void setMaxSize(QSize size);
    // The cell the strip shows the view in, null while the item is in no shown toolbar.
    QWidget* cell() const { return m_cell; }

private:
    friend class ToolbarStrip;
    explicit ToolbarItem(QString identifier) : m_identifier(std::move(identifier)) { }
    void applySizes();

    QString m_identifier;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    QPointer<QWidget> m_cell;
};

// The model of a window's toolbar; the window shows it as a strip (ToolbarStrip) above
// its content view. Main thread only.
class Toolbar : public std::enable_shared_from_this<Toolbar> {
public:
    static std::shared_ptr<Toolbar> make(QString identifier);

    QString identifier() const { return m_identifier; }
    // A one-pixel line under the strip.
    bool showsBaselineSeparator() const { return m_showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);
    // In order, left to right in the strip.
    const std::vector<std::shared_ptr<ToolbarItem>>& items() const { return m_items; }
    // At `index` (clamped to the items' range).
    void insertItem(std::shared_ptr<ToolbarItem> item, int index);

private:
    friend class Window;
    friend class ToolbarStrip;
    explicit Toolbar(QString identifier) : m_identifier(std::move(identifier)) { }
    QString m_identifier;
    bool m_showsBaselineSeparator = false;
    std::vector<std::shared_ptr<ToolbarItem>> m_items;
    QPointer<QToolBar> m_strip;
};

// A fixed strip (neither movable nor floatable) that draws its toolbar's separator.
class ToolbarStrip : public QToolBar {
    Q_OBJECT

public:
    ToolbarStrip(std::weak_ptr<Toolbar> toolbar, QWidget* parent);
    ~ToolbarStrip() override;
    std::shared_ptr<Toolbar> toolbar() const { return m_toolbar.lock(); }
    // Shows `item` at `index` among the strip's items.
    void showItem(const std::shared_ptr<ToolbarItem>& item, int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<Toolbar> m_toolbar;
};

}
