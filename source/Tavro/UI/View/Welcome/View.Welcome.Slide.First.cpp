// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/ReactiveBridge.hpp"

#include "Tavro/UI/View/Welcome/View.Welcome.Slide.First.hpp"

#include "Internal/Preferences.hpp"
#include "Petrin/AppKit/LayoutConstraint.hpp"
#include "Platform/Reactive/BindingTarget.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Tavro/Application/Preferences.General.OutputDirectoryURL.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Extension/Extension.Foundation.hpp"
#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Emissions.hpp"
#include "Tavro/UI/View/Welcome/View.Welcome.Demo.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

namespace {

using platform::reactive::BindingTarget;
using platform::reactive::NoError;
using platform::reactive::SignalProducer;

// Whether the user defaults hold anything under `key`, whatever a preference reads.
bool isStored(const std::string& key)
{
    return internal::Preferences::current().defaults()->object(key).has_value();
}

// The value now, then each change of it, for as long as the producer runs.
template<class Observable>
SignalProducer<typename Observable::Wrapped, NoError> values(std::shared_ptr<Observable> observable)
{
    using Value = typename Observable::Wrapped;
    return SignalProducer<Value, NoError>([observable](const platform::reactive::Observer<Value, NoError>& observer, const platform::reactive::LifetimePtr& lifetime) {
        if (auto observation = observable->observe([observer](const Value& value) { observer.send(value); }))
            *lifetime += bindle::toReactive(observation);
        observer.send(observable->get());
    });
}

// The user's clicks on a check box, with the state each leaves it in.
platform::reactive::Signal<bool, NoError> clicks(platform::ui::Button* box)
{
    return emissions<bool>([box](const auto& input) {
        return QObject::connect(box, &QAbstractButton::clicked, box, [input](bool checked) { input.send(checked); });
    });
}

BindingTarget<bool> stateTarget(platform::ui::Button* box)
{
    return BindingTarget<bool>(bindle::detail::qobjectLifetime(box), [guarded = QPointer<platform::ui::Button>(box)](const bool& on) {
        if (guarded)
            guarded->setState(on ? platform::ui::ControlState::on : platform::ui::ControlState::off);
    });
}

std::optional<QString> shownFolder(const std::optional<std::filesystem::path>& folder)
{
    if (!folder || !directoryExists(*folder))
        return std::nullopt;
    return QString::fromStdString(folder->string());
}

}

FirstWelcomeSlideViewController::~FirstWelcomeSlideViewController()
{
    for (const auto& binding : m_bindings) {
        if (binding)
            binding->dispose();
    }
}

void FirstWelcomeSlideViewController::viewDidLoad()
{
    namespace reactive = platform::reactive;
    continueButton->setHidden(true);
    getStartedButton->setHidden(!continueButton->isHidden());

    // The window comes back at every launch until it is closed: a choice made meanwhile
    // in the preferences (sharing refused, say) must not be turned back.
    auto const& general = Preferences::general();
    bool const enabled = m_distribution != shared::Build::Distribution::appStore;
    if (!isStored("General.LaunchOnStartup"))
        general.launchOnStartup->set(enabled);
    if (!isStored("General.ShareCrashAndUsageData"))
        general.shareCrashAndUsageData->set(enabled);

    auto* popUp = &outputDirectoryPopUpButton.need();
    auto* launch = &launchOnStartupCheckbox.need();
    auto* share = &shareCrashAndUsageDataCheckbox.need();
    auto const own = bindle::detail::qobjectLifetime(this);
    auto url = urlProperty(popUp);
    auto folder = general.outputDirectoryURL;

    m_bindings.push_back(reactive::bind(url->bindingTarget(), values(folder).map(&shownFolder)));
    m_bindings.push_back(reactive::bind(stateTarget(launch), values(general.launchOnStartup)));
    m_bindings.push_back(reactive::bind(stateTarget(share), values(general.shareCrashAndUsageData)));
    // Only the user's choices: a folder on a drive that is not mounted shows as none,
    // and storing that would forget the folder.
    m_bindings.push_back(reactive::bind(BindingTarget<std::optional<QString>>(own, [folder](const std::optional<QString>& chosen) {
        if (chosen)
            folder->set(std::filesystem::path(chosen->toStdString()));
    }),
        url->signal()));
    auto storing = [own](std::shared_ptr<sturdel::MutableDefaulting<bool>> preference) {
        return BindingTarget<bool>(own, [preference](const bool& value) { preference->set(value); });
    };
    m_bindings.push_back(reactive::bind(storing(general.launchOnStartup), clicks(launch)));
    m_bindings.push_back(reactive::bind(storing(general.shareCrashAndUsageData), clicks(share)));
}

FirstWelcomeSlideView::FirstWelcomeSlideView(QWidget* parent)
    : WelcomeSlideView(parent)
{
}

std::vector<QWidget*> FirstWelcomeSlideView::animatableViews() const
{
    return { &titleText.need(), &messageText.need(), &outputDirectoryPopUpButton.need(), &launchOnStartupCheckbox.need(),
        &launchOnStartupText.need(), &shareCrashAndUsageDataCheckbox.need(), &shareCrashAndUsageDataText.need(), &continueButton.need() };
}

namespace {

// A check box's caption: a click on it is a click on the box.
class CaptionClicks : public QObject {
public:
    CaptionClicks(QLabel* caption, platform::ui::Button* box)
        : QObject(caption)
        , m_box(box)
    {
        caption->installEventFilter(this);
        caption->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_box)
            m_box->click();
        return false;
    }

private:
    QPointer<platform::ui::Button> m_box;
};

platform::ui::Button* checkbox(QWidget* parent)
{
    auto* box = new platform::ui::Button(parent);
    box->setButtonType(platform::ui::ButtonType::switchButton);
    return box;
}

QLabel* wrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

std::shared_ptr<QObject> makeFirstSlide(shared::Build::Distribution distribution)
{
    auto controller = platform::ui::ViewController::make<FirstWelcomeSlideViewController>(distribution);
    auto* view = new FirstWelcomeSlideView;
    view->resize(720, 460);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* demo = new WelcomeLibraryPopoverDemoView(view);
    demo->setFixedWidth(300);
    auto* caption = new QLabel(QStringLiteral("Your recordings wait in the tray"), demo);
    QFont captionFont = caption->font();
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color: white;"));
    caption->adjustSize();
    caption->move((300 - caption->width()) / 2, 404);
    auto centre = petrin::LayoutConstraint::make(caption, petrin::LayoutAttribute::centerX, petrin::LayoutRelation::equal, demo,
        petrin::LayoutAttribute::centerX);
    centre->setActive(true);
    demo->setContentCenterConstraint(centre);
    row->addWidget(demo);

    auto* content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 40, 36, 28);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Welcome to Tavro 2"), content);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.7);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* message = wrappedText(QStringLiteral("Tavro 2 lives in the tray: click its icon to record an area of the screen or a "
                                               "window, and to find your recordings in the library.\n\n"
                                               "Exported GIFs and movies are saved in this folder:"),
        content);
    auto* popUp = new URLPopUpButton(content);
    auto* launch = checkbox(content);
    auto* launchText = wrappedText(QStringLiteral("Open Tavro 2 when you log in"), content);
    auto* share = checkbox(content);
    auto* shareText = wrappedText(QStringLiteral("Share crash reports and anonymous usage data to help improve Tavro 2"), content);
    new CaptionClicks(launchText, launch);
    new CaptionClicks(shareText, share);
    auto* continueButton = new platform::ui::Button(content);
    continueButton->setTitle(QStringLiteral("Continue"));
    continueButton->setAction(QStringLiteral("showNextSlide:"));
    auto* getStarted = new platform::ui::Button(content);
    getStarted->setTitle(QStringLiteral("Get Started"));
    getStarted->setAction(QStringLiteral("showNextSlide:"));
    getStarted->setDefault(true);

    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(popUp);
    column->addSpacing(8);
    for (auto [box, text] : { std::pair<QWidget*, QWidget*> { launch, launchText }, { share, shareText } }) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(box, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continueButton);
    buttons->addWidget(getStarted);
    column->addLayout(buttons);
    row->addWidget(content, 1);

    view->titleText.connect(title);
    view->messageText.connect(message);
    view->outputDirectoryPopUpButton.connect(popUp);
    view->launchOnStartupCheckbox.connect(launch);
    view->launchOnStartupText.connect(launchText);
    view->shareCrashAndUsageDataCheckbox.connect(share);
    view->shareCrashAndUsageDataText.connect(shareText);
    view->continueButton.connect(continueButton);
    controller->outputDirectoryPopUpButton.connect(popUp);
    controller->launchOnStartupCheckbox.connect(launch);
    controller->shareCrashAndUsageDataCheckbox.connect(share);
    controller->continueButton.connect(continueButton);
    controller->getStartedButton.connect(getStarted);
    controller->setView(view);
    return controller;
}

}

void addFirstWelcomeSlideScenes(platform::ui::Storyboard& storyboard, shared::Build::Distribution distribution)
{
    storyboard.addScene(QStringLiteral("FirstWelcomeSlideViewController"), [distribution](platform::ui::Storyboard&) { return makeFirstSlide(distribution); });
}

}
