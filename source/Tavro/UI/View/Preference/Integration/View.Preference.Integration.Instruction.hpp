#pragma once

#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/UI/Component/Component.Button.hpp"

#include "Integration/Integration/Service.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/UI/Outlet.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/ViewController.hpp"

#include <optional>
#include <vector>

namespace platform::ui {
class Storyboard;
}

namespace tavro {

// Draws a service button the same way in every state: a rounded outline in the grid
// colour half a point inside the frame, the image and the title in their rectangles.
class IntegrationInstructionButtonCell : public ButtonCell {
    Q_OBJECT

public:
    // The outline: corner radius 2.5, a stroke of the default width, no fill.
    void drawBezel(QPainter& painter, const QRectF& frame, platform::ui::Button& view) const override;
    // The outline (the button is not bordered), the image, then the title.
    void drawInterior(QPainter& painter, const QRectF& frame, platform::ui::Button& view) const override;
};

// The button of one cloud service: its colour icon left of its name, centred, in an
// outline of its own, 10 points taller than its content asks. A button a scene makes
// with the plain constructor has no service and keeps its cell. Main thread only.
class IntegrationInstructionButton : public Button {
    Q_OBJECT

public:
    // A set-up button (its own cell, image left, centred, shadowless square, not
    // bordered) showing `service`.
    static IntegrationInstructionButton* make(integration::Service service);
    explicit IntegrationInstructionButton(QWidget* parent = nullptr) : Button(parent) { }

    const std::optional<integration::Service>& service() const { return m_service; }
    // Shows the service's colour icon and its name.
    void setService(std::optional<integration::Service> service);

    QSize sizeHint() const override;

private:
    void setUp();
    std::optional<integration::Service> m_service;
};

// The page shown while no account is selected: an instruction and one button per
// offered service (those the deployment configures, in the services' order). Every
// press of a button sends its service on `didSelect`. Main thread only.
class IntegrationInstructionViewController : public platform::ui::ViewController, public PreferenceStoryboardController {
    Q_OBJECT

public:
    using ServiceSignal = platform::reactive::Signal<integration::Service, platform::reactive::NoError>;

    platform::ui::Outlet<platform::ui::TextField> instructionTextField { this, "instructionTextField" };
    platform::ui::Outlet<platform::ui::StackView> buttonStackView { this, "buttonStackView" };
    ServiceSignal::Pipe pipe = ServiceSignal::pipe();

    ~IntegrationInstructionViewController() override;

    // The services of the pressed buttons, once per press; nothing of earlier presses.
    ServiceSignal didSelect() const { return pipe.output; }
    // The buttons, in the services' order.
    const std::vector<IntegrationInstructionButton*>& buttons() const { return m_buttons; }

    // The services the page and the picker offer: the configured ones, in order.
    static std::vector<integration::Service> offeredServices();
    // The page's one line when no service is configured: where the integrations file lives.
    static QString unconfiguredText();

protected:
    friend class platform::ui::ViewController;
    IntegrationInstructionViewController() = default;
    void viewDidLoad() override;

private:
    std::vector<IntegrationInstructionButton*> m_buttons;
    platform::reactive::DisposablePtr m_forwarding;
};

// A text of the account scenes: neither editable nor selectable, without border,
// background or focus.
platform::ui::TextField* makeIntegrationLabel(const QString& text = {});

// The page's scene in the "preference" storyboard.
void addIntegrationInstructionScenes(platform::ui::Storyboard& storyboard);

}
