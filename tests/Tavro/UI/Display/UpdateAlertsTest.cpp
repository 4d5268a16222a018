#include "Tavro/Application/Application.UpdateAlerts.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Alert.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

class UpdateAlertsWindowManagerTest : public support::WindowManagerTest {
protected:
    void TearDown() override { platform::ui::Workspace::shared().setOpener({}); }

    // Runs `show` (which runs its alert modally), writes the alert's picture as
    // `state`, then presses the button titled `press`; the alert's message text.
    QString showAndPress(const std::function<void()>& show, const QString& state, const QString& press)
    {
        QString message;
        platform::foundation::MainQueue::async([&] {
            auto alert = std::dynamic_pointer_cast<platform::ui::Alert>(platform::ui::Application::shared().modalWindow());
            if (!alert)
                return;
            support::pumpUntil([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }, 60s);
            message = alert->messageText();
            EXPECT_TRUE(QFile::exists(support::writeScreenshot(*alert, state)));
            for (auto* button : alert->buttons()) {
                if (button->text() == press)
                    button->click();
            }
        });
        QTimer bound; // ends the run should the block fail
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { platform::ui::Application::shared().abortModal(); });
        bound.start(20000);
        show();
        return message;
    }
};

TEST_F(UpdateAlertsWindowManagerTest, AnOfferOpensItsPageOnlyWhenAskedAndUpToDateSaysSo)
{
    std::vector<QUrl> opened;
    platform::ui::Workspace::shared().setOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    UpdateAlerts alerts;
    platform::system::UpdateOffer offer { "2.7.0 (12)", "2.6.1 (345)", "https://tavro.example/releases/2.7.0" };
    EXPECT_EQ(showAndPress([&] { alerts.showUpdateAvailable("Tavro 2", offer); }, "available", "Later"),
        "Tavro 2 2.7.0 (12) is available (you have 2.6.1 (345)).");
    EXPECT_TRUE(opened.empty());
    showAndPress([&] { alerts.showUpdateAvailable("Tavro 2", offer); }, "available-open", "Open Download Page");
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://tavro.example/releases/2.7.0") });

    EXPECT_EQ(showAndPress([&] { alerts.showUpToDate("Tavro 2"); }, "upToDate", "OK"), "Tavro 2 is up to date.");
    EXPECT_EQ(showAndPress([&] { alerts.showUnavailable(); }, "unavailable", "OK"), "Update checks are not available in this build.");
}

}}
}
