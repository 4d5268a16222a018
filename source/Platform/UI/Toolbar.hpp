#pragma once

#include <QPointer>
#include <QString>
#include <QToolBar>

#include <memory>
#include <vector>

class QAction;

namespace platform::ui {

// The model of a window's toolbar; the window shows it as a strip (ToolbarStrip) above
// its content view. Main thread only.
class Toolbar : public std::enable_shared_from_this<Toolbar> {
public:
    static std::shared_ptr<Toolbar> make(QString identifier);

    QString identifier() const { return m_identifier; }
    // A one-pixel line under the strip.
    bool showsBaselineSeparator() const { return m_showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);
    std::vector<QAction*> items() const;

private:
    friend class Window;
    explicit Toolbar(QString identifier) : m_identifier(std::move(identifier)) { }
    QString m_identifier;
    bool m_showsBaselineSeparator = false;
    QPointer<QToolBar> m_strip;
};

// A fixed strip (neither movable nor floatable) that draws its toolbar's separator.
class ToolbarStrip : public QToolBar {
    Q_OBJECT

public:
    ToolbarStrip(std::weak_ptr<Toolbar> toolbar, QWidget* parent);
    std::shared_ptr<Toolbar> toolbar() const { return m_toolbar.lock(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<Toolbar> m_toolbar;
};

}
