#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/ViewFrameNotification.hpp"
#include "Support/WidgetApplication.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class ViewFrameNotificationTest : public support::WidgetTest {
protected:
    ViewFrameNotificationTest()
    {
        token = foundation::NotificationCenter::defaultCenter().addObserver(viewFrameDidChangeNotification, {}, nullptr,
            [this](const foundation::Notification& notification) {
                auto* view = qobject_cast<QWidget*>(static_cast<QObject*>(notification.object.get()));
                EXPECT_EQ(notification.object, sharedHandle(view));
                sizes.push_back(view ? view->size() : QSize());
            });
    }
    ~ViewFrameNotificationTest() override { foundation::NotificationCenter::defaultCenter().removeObserver(token); }

    foundation::NotificationCenter::Token token;
    std::vector<QSize> sizes;
};

TEST_F(ViewFrameNotificationTest, AViewPostsAfterEachChangeOfItsSizeWhileItPosts)
{
    // Shown: a hidden widget gets its resize events only when it shows.
    QWidget view;
    view.show();
    view.resize(100, 50);
    EXPECT_FALSE(postsFrameChangedNotifications(&view));
    view.resize(120, 50);
    EXPECT_TRUE(sizes.empty());

    setPostsFrameChangedNotifications(&view, true);
    EXPECT_TRUE(postsFrameChangedNotifications(&view));
    view.resize(140, 60);
    view.resize(140, 60);
    view.move(10, 10);
    view.resize(90, 60);
    EXPECT_EQ(sizes, (std::vector<QSize> { QSize(140, 60), QSize(90, 60) }));

    setPostsFrameChangedNotifications(&view, false);
    view.resize(20, 20);
    EXPECT_EQ(sizes.size(), 2u);
}

TEST_F(ViewFrameNotificationTest, AResizeByItsOwnLayoutIsPostedToo)
{
    QWidget view;
    auto* layout = new QVBoxLayout(&view);
    auto* label = new QLabel("short");
    layout->addWidget(label);
    view.setLayout(layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view.show();
    ASSERT_TRUE(support::pumpUntil([&] { return view.isVisible(); }, 60s));
    setPostsFrameChangedNotifications(&view, true);
    const QSize before = view.size();
    label->setText("a much longer text that needs more room than before");
    ASSERT_TRUE(support::pumpUntil([&] { return !sizes.empty(); }, 60s));
    EXPECT_GT(sizes.back().width(), before.width());
    EXPECT_EQ(sizes.back(), view.size());
}

}}
}
