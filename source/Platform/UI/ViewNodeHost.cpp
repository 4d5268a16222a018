#include "Platform/UI/ViewNodeHost.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/ViewNode.hpp"
#include "Platform/UI/Window.hpp"
// After the node: Qt's object header defines `signals`, a name the reactive headers use.
#include "Platform/UI/KeptEvent.hpp"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <utility>

namespace platform::ui {

class ViewNodeHostWatcher : public QObject {
public:
    ViewNodeHostWatcher(QWidget* widget, ViewNodeHost* host) : QObject(widget), m_host(host)
    {
        widget->installEventFilter(this);
    }

    QPointer<QWidget> lastWindow;
    QPointer<QWindow> watchedHandle;
    QMetaObject::Connection screenConnection;
    // The largest rectangle handed to update() since the last paint: a rectangle inside
    // it is already due for repainting, and a zoom marks hundreds of nodes at once.
    QRect dirtySincePaint;
    // The rectangles asked for since the last hand-over to Qt, which comes once per turn
    // of the event loop: each update() after a paint costs Qt a region and a posted
    // event, and a scroll or zoom step marks many nodes. Kept apart up to their number,
    // so that a head far from the ruler does not repaint all between them; past it they
    // are merged into the nearest.
    static constexpr int pendingCapacity = 4;
    QRect pending[pendingCapacity];
    int pendingCount = 0;
    KeptEvent handOver;

    void addPending(const QRect& rect)
    {
        for (int i = 0; i < pendingCount; ++i) {
            if (pending[i].contains(rect))
                return;
            if (rect.contains(pending[i])) {
                pending[i] = pending[--pendingCount];
                --i;
            }
        }
        if (pendingCount < pendingCapacity) {
            pending[pendingCount++] = rect;
        } else {
            int nearest = 0;
            qint64 smallest = -1;
            for (int i = 0; i < pendingCount; ++i) {
                const QRect merged = pending[i].united(rect);
                const qint64 area = qint64(merged.width()) * merged.height();
                if (smallest < 0 || area < smallest) {
                    smallest = area;
                    nearest = i;
                }
            }
            pending[nearest] = pending[nearest].united(rect);
        }
        handOver.post(this);
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (!handOver.take(event))
            return;
        const int count = std::exchange(pendingCount, 0);
        for (int i = 0; i < count; ++i)
            m_host->m_self->update(pending[i]);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            m_host->paint(static_cast<QPaintEvent*>(event)->region());
            return true;
        case QEvent::Resize:
            if (!m_host->m_rootSize)
                m_host->m_root->setFrame(geometry::Rect::make(0, 0, m_host->m_self->width(), m_host->m_self->height()));
            break;
        case QEvent::ParentChange:
        case QEvent::Show:
            m_host->noteWindow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    ViewNodeHost* m_host;
};

ViewNodeHost::ViewNodeHost(QWidget* self) : ViewNodeHost(self, nullptr) { }

ViewNodeHost::ViewNodeHost(QWidget* self, std::shared_ptr<ViewNode> root)
    : m_self(self)
    , m_watcher(new ViewNodeHostWatcher(self, this))
    , m_root(root ? std::move(root) : ViewNode::make())
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    m_root->m_host = this;
    m_root->setFrame(geometry::Rect::make(0, 0, self->width(), self->height()));
    m_watcher->lastWindow = self->window();
}

ViewNodeHost::~ViewNodeHost()
{
    // The widget part outlives this one and would still deliver events to the watcher.
    QObject::disconnect(m_watcher->screenConnection);
    delete m_watcher;
    m_root->m_host = nullptr;
}

Window* ViewNodeHost::hostWindow() const
{
    return m_self ? qobject_cast<Window*>(m_self->window()) : nullptr;
}

double ViewNodeHost::backingScaleFactor() const
{
    return m_self ? m_self->devicePixelRatioF() : 1.0;
}

void ViewNodeHost::hostInvalidateIntrinsicContentSize()
{
    m_self->updateGeometry();
}

void ViewNodeHost::hostSetNeedsLayout()
{
    m_watcher->addPending(m_self->rect());
    noteUpdate(m_self->rect());
}

void ViewNodeHost::hostSetNeedsDisplay(const geometry::Rect& rect)
{
    if (rect.isEmpty())
        return;
    auto left = std::floor(rect.minX() - m_rootOffset.x);
    auto top = std::floor(rect.minY() - m_rootOffset.y);
    const QRect dirty(static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::ceil(rect.maxX() - m_rootOffset.x) - left),
        static_cast<int>(std::ceil(rect.maxY() - m_rootOffset.y) - top));
    if (m_watcher->dirtySincePaint.contains(dirty))
        return;
    m_watcher->addPending(dirty);
    noteUpdate(dirty);
}

void ViewNodeHost::noteUpdate(const QRect& rect)
{
    // Qt drops the updates of a hidden widget or one whose updates are off, and repaints
    // it whole once they are back.
    if (!m_self->isVisible() || !m_self->updatesEnabled())
        return;
    auto& dirty = m_watcher->dirtySincePaint;
    if (qint64(rect.width()) * rect.height() > qint64(dirty.width()) * dirty.height())
        dirty = rect;
}

void ViewNodeHost::paint(const QRegion& region)
{
    m_watcher->dirtySincePaint = QRect();
    m_root->layoutSubtreeIfNeeded();
    QPainter painter(m_self);
    auto exposed = region.boundingRect();
    painter.translate(-m_rootOffset.x, -m_rootOffset.y);
    m_root->render(painter, geometry::Rect::make(exposed.x() + m_rootOffset.x, exposed.y() + m_rootOffset.y, exposed.width(), exposed.height()));
}

void ViewNodeHost::setRootOffset(geometry::Point offset)
{
    if (offset == m_rootOffset)
        return;
    m_rootOffset = offset;
    // Everything shown moved: kept apart from other requests, it is handed to Qt with them.
    m_watcher->addPending(m_self->rect());
    noteUpdate(m_self->rect());
}

geometry::Point ViewNodeHost::rootPoint(QPointF point) const
{
    return {point.x() + m_rootOffset.x, point.y() + m_rootOffset.y};
}

void ViewNodeHost::setRootSize(std::optional<geometry::Size> size)
{
    m_rootSize = size;
    const geometry::Size shown = size ? *size : geometry::Size(m_self->width(), m_self->height());
    m_root->setFrame(geometry::Rect::make(0, 0, shown.width, shown.height));
}

void ViewNodeHost::noteWindow()
{
    QWidget* window = m_self->window();
    if (window != m_watcher->lastWindow) {
        m_watcher->lastWindow = window;
        m_root->forEachNode([](ViewNode& node) {
            node.invalidateKeptImages();
            node.viewDidMoveToWindow();
        });
    }
    QWindow* handle = window->windowHandle();
    if (handle && handle != m_watcher->watchedHandle) {
        QObject::disconnect(m_watcher->screenConnection);
        m_watcher->watchedHandle = handle;
        m_watcher->screenConnection = QObject::connect(handle, &QWindow::screenChanged, m_watcher, [this] { noteScreen(); });
    }
}

void ViewNodeHost::noteScreen()
{
    m_root->forEachNode([](ViewNode& node) {
        node.invalidateKeptImages();
        node.viewDidChangeBackingProperties();
    });
    m_self->update();
}

}
