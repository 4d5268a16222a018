#include "Platform/UI/ViewFrameNotification.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/SharedHandle.hpp"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform::ui {
namespace {

constexpr const char* posterName = "platform.ui.frameChangePoster";

// Watches one view; the view owns it, so it goes with the view.
class FrameChangePoster : public QObject {
public:
    explicit FrameChangePoster(QWidget* view) : QObject(view), m_view(view), m_size(view->size())
    {
        setObjectName(posterName);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
            // A layout request resizes the view only once it is handled, if at all;
            // what counts is a size other than the last one announced.
            if (event->type() == QEvent::Resize)
                announce();
            else
                QMetaObject::invokeMethod(this, [this] { announce(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void announce()
    {
        if (!m_view || m_view->size() == m_size)
            return;
        m_size = m_view->size();
        platform::foundation::NotificationCenter::defaultCenter().post(viewFrameDidChangeNotification, sharedHandle(m_view));
    }

    QPointer<QWidget> m_view;
    QSize m_size;
};

FrameChangePoster* posterOf(const QWidget* view)
{
    return view ? static_cast<FrameChangePoster*>(view->findChild<QObject*>(posterName, Qt::FindDirectChildrenOnly)) : nullptr;
}

}

void setPostsFrameChangedNotifications(QWidget* view, bool posts)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto* poster = posterOf(view);
    if (posts && !poster && view)
        new FrameChangePoster(view);
    else if (!posts && poster)
        delete poster;
}

bool postsFrameChangedNotifications(const QWidget* view)
{
    return posterOf(view) != nullptr;
}

}
