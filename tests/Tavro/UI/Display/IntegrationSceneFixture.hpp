#pragma once

// What the tests of the cloud-account scenes share: a private X server with openbox,
// XTest input, the storyboards, and the three loopback cloud fakes named by the
// deployment; a plain presenter to show scenes from.
#include "Tavro/Sharing/SharingFixture.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/ShownAt.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Accessory/Factory.hpp"

#include <QWidget>

#include <memory>

namespace tavro::testing {

// A presenter with an empty view of a given least size.
class SceneHost final : public platform::ui::ViewController {
public:
    explicit SceneHost(QSize size) : m_size(size) { }

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(m_size);
        setView(view);
    }

private:
    QSize m_size;
};

class IntegrationSceneTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        input = std::make_unique<support::XvfbInput>();
        registerResources();
        registerStoryboards();
        sharingtest::deployFakes(dropbox, google, imgur);
    }

    void TearDown() override
    {
        for (const auto& open : platform::ui::Application::shared().windows())
            open->close();
        support::EventLoop::processPending();
        integration::Deployment::setCurrent(integration::Deployment());
    }

    // One XTest click at `local` of `widget`.
    void click(QWidget& widget, QPoint local)
    {
        QPoint global;
        EXPECT_TRUE(support::waitUntilShownAt(*input, widget, local, global));
        input->movePointer(static_cast<std::int16_t>(global.x()), static_cast<std::int16_t>(global.y()));
        input->buttonPress(1);
        input->buttonRelease(1);
        input->sync();
    }

    fakes::FakeDropbox dropbox;
    fakes::FakeGoogleDrive google;
    fakes::FakeImgur imgur;
    std::unique_ptr<support::XvfbInput> input;
};

}
