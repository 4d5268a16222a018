#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::MainQueue;

class ModalTest : public support::WidgetTest {
protected:
    Application& application = Application::shared();
    std::shared_ptr<Window> first = Window::make(QRect(10, 10, 200, 100), styleMask::titled);
    std::shared_ptr<Window> second = Window::make(QRect(30, 30, 200, 100), styleMask::titled);
};

TEST_F(ModalTest, AQueuedStopEndsTheRunWithItsCode)
{
    MainQueue::async([this] {
        EXPECT_EQ(application.modalWindow(), first);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
        application.stopModal(7);
    });
    EXPECT_EQ(application.runModal(first), 7);
    EXPECT_EQ(application.modalWindow(), nullptr);
    EXPECT_EQ(first->windowModality(), Qt::NonModal);
}

TEST_F(ModalTest, NestedRunsStopInnermostFirst)
{
    std::vector<ModalResponse> results;
    std::vector<std::shared_ptr<Window>> modalDuring;
    MainQueue::async([&] {
        modalDuring.push_back(application.modalWindow());
        MainQueue::async([&] {
            modalDuring.push_back(application.modalWindow());
            application.stopModal(2);
            modalDuring.push_back(application.modalWindow());
            application.stopModal(1);
        });
        results.push_back(application.runModal(second));
    });
    results.push_back(application.runModal(first));
    EXPECT_EQ(results, (std::vector<ModalResponse> { 2, 1 }));
    EXPECT_EQ(modalDuring, (std::vector<std::shared_ptr<Window>> { first, second, first }));
    EXPECT_EQ(application.modalWindow(), nullptr);
}

TEST_F(ModalTest, ClosingTheModalWindowAborts)
{
    MainQueue::async([this] { first->close(); });
    EXPECT_EQ(application.runModal(first), modalResponse::abort);
    EXPECT_FALSE(first->isVisible());
}

TEST_F(ModalTest, StopAndAbortGiveTheirCodes)
{
    MainQueue::async([this] { application.stopModal(); });
    EXPECT_EQ(application.runModal(first), modalResponse::stop);
    MainQueue::async([this] { application.abortModal(); });
    EXPECT_EQ(application.runModal(first), modalResponse::abort);
}

}}
}
