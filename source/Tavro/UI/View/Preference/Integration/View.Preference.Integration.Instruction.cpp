#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"

#include "Tavro/Accessory/Factory/IntegrationImageFactory.hpp"

#include "Bindle/Controls.hpp"
#include "Integration/Integration/Deployment.hpp"
#include "Internal/Extension/Path.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace tavro {

void IntegrationInstructionButtonCell::drawBezel(QPainter& painter, const QRectF& frame, platform::ui::Button& view) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(platform::ui::systemColor(platform::ui::SystemColor::grid, platform::ui::effectiveAppearance(&view)), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.restore();
}

void IntegrationInstructionButtonCell::drawInterior(QPainter& painter, const QRectF& frame, platform::ui::Button& view) const
{
    drawBezel(painter, frame, view);
    auto image = imageRect(frame);
    if (!view.icon().isNull() && !image.isEmpty())
        view.icon().paint(&painter, image.toAlignedRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.setPen(view.palette().color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(titleRect(frame), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, view.text());
}

IntegrationInstructionButton* IntegrationInstructionButton::make(integration::Service service)
{
    auto* button = new IntegrationInstructionButton;
    button->setUp();
    button->setService(service);
    return button;
}

void IntegrationInstructionButton::setUp()
{
    m_service.reset();
    setCell(std::make_unique<IntegrationInstructionButtonCell>());
    setImagePosition(platform::ui::ImagePosition::imageLeft);
    setAlignment(Qt::AlignHCenter);
    setBezelStyle(platform::ui::BezelStyle::shadowlessSquare);
    setBordered(false);
    initialize();
}

void IntegrationInstructionButton::setService(std::optional<integration::Service> service)
{
    m_service = service;
    if (auto image = IntegrationImageFactory::make(service, IntegrationImageFactory::Style::color).construct())
        setImage(*image);
    else
        setImage(QIcon(), QSize());
    setTitle(service ? QString::fromStdString(service->name()) : QString());
}

QSize IntegrationInstructionButton::sizeHint() const
{
    return Button::sizeHint() + QSize(0, 10);
}

std::vector<integration::Service> IntegrationInstructionViewController::offeredServices()
{
    std::vector<integration::Service> offered;
    for (auto service : integration::Service::allCases()) {
        if (service.isConfigured())
            offered.push_back(service);
    }
    return offered;
}

IntegrationInstructionViewController::~IntegrationInstructionViewController()
{
    if (m_forwarding)
        m_forwarding->dispose();
}

void IntegrationInstructionViewController::viewDidLoad()
{
    platform::ui::ViewController::viewDidLoad();
    std::vector<ServiceSignal> presses;
    std::vector<QWidget*> views;
    for (auto service : offeredServices()) {
        auto* button = IntegrationInstructionButton::make(service);
        presses.push_back(bindle::didSendAction(*button).map([service](const platform::reactive::Unit&) { return service; }));
        m_buttons.push_back(button);
        views.push_back(button);
    }
    auto input = pipe.input;
    m_forwarding = ServiceSignal::merge(presses).observeValues([input](const integration::Service& service) { input.send(service); });
    buttonStackView->setViews(views, platform::ui::StackGravity::center);
    if (views.empty()) {
        // Nothing to connect: the page says where services are set up instead.
        auto& text = instructionTextField.need();
        text.setText(unconfiguredText());
        text.setToolTip(text.text());
        text.setCursorPosition(0);
        text.setMinimumWidth(text.fontMetrics().horizontalAdvance(text.text()) + 12);
    }
}

QString IntegrationInstructionViewController::unconfiguredText()
{
    auto const file = internal::abbreviatedPath(integration::Deployment::defaultPath());
    return QStringLiteral("No service to connect yet: services are configured in the integrations file, %1.").arg(QString::fromStdString(file));
}

platform::ui::TextField* makeIntegrationLabel(const QString& text)
{
    auto* label = new platform::ui::TextField;
    label->setEditable(false);
    label->setSelectable(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setText(text);
    return label;
}

namespace {

std::shared_ptr<QObject> makeInstructionPage()
{
    auto controller = platform::ui::ViewController::make<IntegrationInstructionViewController>();
    auto* view = new QWidget;
    view->resize(320, 240);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* text = makeIntegrationLabel(QStringLiteral("Connect a service to share your recordings:"));
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    auto* stack = new platform::ui::StackView;
    stack->setOrientation(platform::ui::StackOrientation::vertical);
    stack->setAlignment(platform::ui::StackAlignment::fill);
    stack->setSpacing(10);
    layout->addWidget(stack, 1);
    controller->instructionTextField.connect(text);
    controller->buttonStackView.connect(stack);
    controller->setView(view);
    return controller;
}

}

void addIntegrationInstructionScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("IntegrationInstructionViewController"), [](platform::ui::Storyboard&) { return makeInstructionPage(); });
}

}
