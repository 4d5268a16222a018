#include "Platform/UI/DraggingDestination.hpp"

#include "Platform/UI/MainThread.hpp"
#include "Sturdel/Fatal.hpp"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <optional>

namespace platform::ui {

namespace {

DragOperation operationsOf(Qt::DropActions actions)
{
    DragOperation mask = dragOperation::none;
    if (actions & Qt::CopyAction)
        mask |= dragOperation::copy | dragOperation::generic | dragOperation::privateOperation;
    if (actions & Qt::LinkAction)
        mask |= dragOperation::link;
    if (actions & Qt::MoveAction)
        mask |= dragOperation::move | dragOperation::deleteOperation;
    return mask;
}

// One Qt action for the operation a destination chose; none when it chose none.
std::optional<Qt::DropAction> actionFor(DragOperation operation)
{
    if (operation & dragOperation::copy)
        return Qt::CopyAction;
    if (operation & dragOperation::move)
        return Qt::MoveAction;
    if (operation & dragOperation::link)
        return Qt::LinkAction;
    if (operation & (dragOperation::generic | dragOperation::privateOperation))
        return Qt::CopyAction;
    if (operation & dragOperation::deleteOperation)
        return Qt::MoveAction;
    return std::nullopt;
}

QStringList mimeTypesFor(const QStringList& types)
{
    QStringList mimeTypes;
    for (const auto& type : types) {
        if (type == "public.file-url" || type == "public.url")
            mimeTypes << "text/uri-list";
        else if (type == "public.utf8-plain-text" || type == "public.plain-text")
            mimeTypes << "text/plain";
        else
            mimeTypes << type;
    }
    return mimeTypes;
}

class DropTarget : public QObject {
public:
    DropTarget(QWidget* widget, QStringList mimeTypes, DraggingDestination* destination)
        : QObject(widget), m_widget(widget), m_mimeTypes(std::move(mimeTypes)), m_destination(destination)
    {
        setObjectName("platform.ui.dropTarget");
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!offersRegisteredType(*drag->mimeData())) {
                drag->ignore();
                return true;
            }
            DraggingInfo info(*drag, m_widget);
            auto chosen = event->type() == QEvent::DragEnter ? m_destination->draggingEntered(info) : m_destination->draggingUpdated(info);
            m_inside = true;
            answer(*drag, chosen);
            // A refused enter would end the drag's visit for Qt; the destination is
            // asked again at every move (and told of the exit) whatever it answered.
            if (event->type() == QEvent::DragEnter)
                drag->accept();
            return true;
        }
        case QEvent::DragLeave:
            if (std::exchange(m_inside, false))
                m_destination->draggingExited();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            m_inside = false;
            DraggingInfo info(*drop, m_widget);
            bool performed = m_destination->prepareForDragOperation(info) && m_destination->performDragOperation(info);
            if (performed) {
                drop->setDropAction(m_chosen.value_or(Qt::CopyAction));
                drop->accept();
                m_destination->concludeDragOperation(info);
            } else {
                drop->ignore();
            }
            m_destination->draggingEnded(info);
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool offersRegisteredType(const QMimeData& data) const
    {
        for (const auto& type : m_mimeTypes) {
            if (data.hasFormat(type))
                return true;
        }
        return false;
    }

    void answer(QDragMoveEvent& drag, DragOperation chosen)
    {
        auto action = actionFor(chosen);
        m_chosen = action;
        if (!action || !(drag.possibleActions() & *action)) {
            drag.ignore();
            return;
        }
        drag.setDropAction(*action);
        drag.accept();
    }

    QWidget* m_widget;
    QStringList m_mimeTypes;
    DraggingDestination* m_destination;
    bool m_inside = false;
    std::optional<Qt::DropAction> m_chosen;
};

}

DraggingInfo::DraggingInfo(const QDropEvent& event, const QWidget*)
    : m_location(event.position().toPoint())
    , m_sourceMask(operationsOf(event.possibleActions()))
    , m_pasteboard(event.mimeData())
{
}

std::vector<QUrl> DraggingInfo::urls() const
{
    std::vector<QUrl> found;
    if (!m_pasteboard)
        return found;
    for (const auto& url : m_pasteboard->urls()) {
        if (!url.isLocalFile())
            return {};
        found.push_back(url);
    }
    return found;
}

void registerForDraggedTypes(QWidget* widget, const QStringList& types, DraggingDestination* destination)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    if (!destination)
        destination = dynamic_cast<DraggingDestination*>(widget);
    if (!destination)
        sturdel::fatal(std::string(widget->metaObject()->className()) + " takes drags but is no dragging destination.");
    unregisterDraggedTypes(widget);
    new DropTarget(widget, mimeTypesFor(types), destination);
}

void unregisterDraggedTypes(QWidget* widget)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    delete widget->findChild<QObject*>("platform.ui.dropTarget", Qt::FindDirectChildrenOnly);
    widget->setAcceptDrops(false);
}

}
