// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/ShownAt.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "Tavro/Accessory/Accessory.Markdown.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/View.Help.hpp"

#include <QFile>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::Popover;
using Model = DocumentPreferenceViewModel;
using SourceInfo = DocumentPreferenceViewModel::SourceInfo;

// X keycodes (evdev + 8).
constexpr std::uint8_t controlKey = 37, aKey = 38, threeKey = 12, returnKey = 36;

class Presenter : public ViewController {
    Q_OBJECT

public:
    QPushButton* button = nullptr;

protected:
    friend class platform::ui::ViewController;
    Presenter() = default;
    void loadView() override
    {
        auto* view = new QWidget;
        view->setMinimumSize(640, 640);
        button = new QPushButton("Settings", view);
        button->setGeometry(270, 20, 100, 28);
        setView(view);
    }
};

class DocumentPreferenceDisplayTest : public support::WindowManagerTest {
protected:
    void SetUp() override
    {
        support::WindowManagerTest::SetUp();
        if (IsSkipped())
            return;
        previousStore = internal::Preferences::shared();
        defaults = platform::foundation::UserDefaults::make(std::string(config.path()) + "/defaults.plist");
        internal::Preferences::setShared(internal::Preferences::make(defaults));
        registerStoryboards();
        input.emplace();
        presenter = platform::ui::ViewController::make<Presenter>();
        window = platform::ui::Window::make(QRect(60, 40, 640, 640), platform::ui::styleMask::titled);
        window->setContentViewController(presenter);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(support::pumpUntil([&] { return window->windowHandle()->isExposed() && window->isKeyWindow(); }, 60s));
    }

    void TearDown() override
    {
        if (controller)
            controller->dismissController(nullptr);
        controller.reset();
        if (window)
            window->close();
        if (previousStore)
            internal::Preferences::setShared(previousStore);
    }

    // Presents the settings of `model` below the button, as the editor does, and waits
    // until the popover is on screen and active.
    Popover* present(std::shared_ptr<Model> model)
    {
        controller = construct<DocumentPreferenceViewController>();
        controller->setModel(std::move(model));
        presenter->present(controller, platform::ui::PopoverPresentation { presenter->button->rect(), presenter->button, platform::ui::RectEdge::minY,
                                            platform::ui::PopoverBehavior::semitransient });
        auto* popover = qobject_cast<Popover*>(controller->view()->window());
        EXPECT_NE(popover, nullptr);
        if (popover) {
            EXPECT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed() && popover->isActiveWindow(); }, 60s));
        }
        return popover;
    }

    void click(QWidget& widget, int clicks = 1)
    {
        QPoint centre;
        EXPECT_TRUE(support::waitUntilShownAt(*input, widget, widget.rect().center(), centre));
        input->movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
        // Sent in one go, so that a busy machine cannot stretch a double click apart.
        for (int count = 0; count < clicks; ++count) {
            for (auto type : { XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE })
                xcb_test_fake_input(input->connection(), type, 1, XCB_CURRENT_TIME, input->root(), 0, 0, 0);
        }
        input->sync();
    }

    platform::ui::Button& button(const char* name) const
    {
        auto* found = controller->view()->findChild<platform::ui::Button*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    support::TemporaryDirectory config;
    std::shared_ptr<platform::foundation::UserDefaults> defaults;
    std::shared_ptr<internal::Preferences> previousStore;
    std::optional<support::XvfbInput> input;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<DocumentPreferenceViewController> controller;
};

TEST_F(DocumentPreferenceDisplayTest, ThePopoverOpensUnfocusedRestoresAndResetsThroughRealClicks)
{
    auto const& preferences = Preferences::exportGroup();
    preferences.frameRate->set(12);
    preferences.speedMultiplier->set(1.5);
    preferences.sizeMode->set(persist::Setting::Resize::Mode::fit);
    preferences.sizeWidth->set(320.0);
    auto model = Model::make(SourceInfo::make(2.45, 17.5, 1, studio::Size(640, 360, 2.0)), 30, 1, std::nullopt);
    auto* popover = present(model);
    ASSERT_NE(popover, nullptr);
    support::EventLoop::processPending();
    auto* focused = popover->focusWidget();
    EXPECT_TRUE(focused == nullptr || focused == controller->view()) << focused->metaObject()->className();
    EXPECT_EQ(controller->sourceInfoTextField->text(), "2.5 s · 17.5 fps · 1280 × 720 px");
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "settings-popover")));

    click(button("restore"));
    EXPECT_TRUE(support::pumpUntil([&] { return controller->frameRateSetting->textField()->text() == "12"; }, 60s));
    EXPECT_EQ(controller->speedMultiplierSetting->textField()->text(), "1.5");
    ASSERT_TRUE(controller->resizeSetting->value());
    EXPECT_EQ(controller->resizeSetting->value()->width, 320.0);
    EXPECT_EQ(model->frameRate->get(), 12);
    // The fitted size's fields show the source's pixels as placeholders.
    EXPECT_EQ(controller->resizeSetting->widthTextField()->placeholderText(), "1280");
    // The rows the fitted size and the Bayer dither show make the popover grow.
    EXPECT_TRUE(support::pumpUntil([&] { return popover->height() == controller->view()->sizeHint().height() + Popover::arrowLength; }, 60s));
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "settings-popover-restored")));

    click(*controller->frameRateSetting->label(), 2);
    EXPECT_TRUE(support::pumpUntil([&] { return controller->frameRateSetting->textField()->text() == "17.5"; }, 60s));
    EXPECT_EQ(model->frameRate->get(), 17.5);
    EXPECT_EQ(model->frameRate->unwrapped(), std::nullopt);
}

TEST_F(DocumentPreferenceDisplayTest, WithoutSourceTheLineSaysSoAndASecondModelTakesTheEdits)
{
    auto first = Model::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto* popover = present(first);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(controller->sourceInfoTextField->text(), "-- s · -- fps · -- × -- px");
    EXPECT_EQ(controller->resizeSetting->placeholderSize(), std::nullopt);
    EXPECT_TRUE(QFile::exists(support::writeScreenshot(*window, *popover, "settings-popover-no-source")));

    auto second = Model::make(std::nullopt, 20, 1, std::nullopt);
    controller->setModel(second);
    auto& field = *controller->speedMultiplierSetting->textField();
    click(field);
    ASSERT_TRUE(support::pumpUntil([&] { return field.hasFocus(); }, 60s));
    input->chord({ controlKey, aKey });
    input->chord({ threeKey });
    input->chord({ returnKey });
    EXPECT_TRUE(support::pumpUntil([&] { return second->speedMultiplier->get() == 3; }, 60s));
    EXPECT_EQ(first->speedMultiplier->get(), 1.0);
    EXPECT_EQ(field.text(), "3");
}

TEST_F(DocumentPreferenceDisplayTest, TheHelpButtonShowsTheCaptureExportAndTipsTexts)
{
    auto* popover = present(Model::make(std::nullopt, 10, 1, std::nullopt));
    ASSERT_NE(popover, nullptr);
    click(button("help"));
    std::shared_ptr<HelpViewController> help;
    ASSERT_TRUE(support::pumpUntil(
        [&] {
            auto presented = controller->presentedViewControllers();
            help = presented.empty() ? nullptr : std::dynamic_pointer_cast<HelpViewController>(presented[0]);
            return help && help->view()->isVisible() && help->view()->window()->windowHandle()
                && help->view()->window()->windowHandle()->isExposed();
        }, 60s));
    auto* markdown = HelpViewController::markdownIn(help->representedObject());
    ASSERT_TRUE(markdown);
    const MarkdownSet expected({ std::make_shared<const Markdown>(Markdown::Case::preferenceCapture),
        std::make_shared<const Markdown>(Markdown::Case::preferenceExport), std::make_shared<const Markdown>(Markdown::Case::preferenceTips) });
    EXPECT_EQ(markdown->markdown(), expected.markdown());
    // The help lies partly outside the settings: the whole screen shows both.
    EXPECT_FALSE(support::writeRootScreenshot("settings-help").isNull());
}

}}
}

#include "DocumentPreferenceDisplayTest.moc"
