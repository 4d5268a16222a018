#include "Tavro/UI/View/Preference/View.Preference.hpp"

#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Tavro/UI/Window.hpp"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavro {

const std::vector<PreferenceTabViewItem::Identifier>& PreferenceTabViewItem::allCases()
{
    static const std::vector<Identifier> cases { Identifier::general, Identifier::capture, Identifier::exportTab, Identifier::sharing, Identifier::shortcut };
    return cases;
}

QString PreferenceTabViewItem::rawValue(Identifier identifier)
{
    switch (identifier) {
    case Identifier::general:
        return QStringLiteral("general");
    case Identifier::capture:
        return QStringLiteral("capture");
    case Identifier::exportTab:
        return QStringLiteral("export");
    case Identifier::sharing:
        return QStringLiteral("sharing");
    case Identifier::shortcut:
        return QStringLiteral("shortcut");
    }
    return {};
}

std::optional<PreferenceTabViewItem::Identifier> PreferenceTabViewItem::fromRawValue(const QString& rawValue)
{
    for (auto identifier : allCases()) {
        if (PreferenceTabViewItem::rawValue(identifier) == rawValue)
            return identifier;
    }
    return std::nullopt;
}

void PreferenceTabViewController::viewDidLoad()
{
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(view());
    layout->addWidget(m_tabs);
    for (auto identifier : PreferenceTabViewItem::allCases()) {
        auto raw = PreferenceTabViewItem::rawValue(identifier);
        auto* pane = new QWidget;
        pane->setObjectName(raw);
        auto title = raw;
        title[0] = title[0].toUpper();
        m_tabs->addTab(pane, title);
    }
}

std::vector<QString> PreferenceTabViewController::tabViewItemIdentifiers() const
{
    std::vector<QString> identifiers;
    for (int index = 0; m_tabs && index < m_tabs->count(); ++index)
        identifiers.push_back(m_tabs->widget(index)->objectName());
    return identifiers;
}

int PreferenceTabViewController::selectedTabViewItemIndex() const
{
    return m_tabs ? m_tabs->currentIndex() : -1;
}

std::optional<PreferenceTabViewItem::Identifier> PreferenceTabViewController::selectedTabViewItemIdentifier() const
{
    auto* current = m_tabs ? m_tabs->currentWidget() : nullptr;
    return current ? PreferenceTabViewItem::fromRawValue(current->objectName()) : std::nullopt;
}

void PreferenceTabViewController::selectTabViewItem(const QString& identifier)
{
    for (int index = 0; m_tabs && index < m_tabs->count(); ++index) {
        if (m_tabs->widget(index)->objectName() == identifier) {
            m_tabs->setCurrentIndex(index);
            return;
        }
    }
}

namespace {

std::shared_ptr<QObject> makePreferenceWindow()
{
    using namespace platform::ui::styleMask;
    auto content = platform::ui::ViewController::make<PreferenceTabViewController>();
    content->view()->setMinimumSize(480, 320);
    auto controller = platform::ui::WindowController::make<PreferenceWindowController>();
    auto window = platform::ui::Window::make<Window>(QRect(0, 0, 480, 320), titled | closable | miniaturizable);
    window->setTitle(QStringLiteral("Preferences"));
    window->setContentViewController(content);
    controller->setWindow(std::move(window));
    return controller;
}

}

void addPreferenceScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("PreferenceWindowController", [](platform::ui::Storyboard&) { return makePreferenceWindow(); });
}

}
