// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"

#include "Tavro/Extension/Extension.Foundation.hpp"

#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/SharedHandle.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/UI/Workspace.hpp"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace tavro {

using platform::ui::ControlState;
using platform::ui::MenuItem;

namespace {

// The item of one folder: its name, its icon at 16 × 16, on when it is the current
// folder, disabled when the folder is gone.
class PathItem : public MenuItem {
public:
    PathItem(QString url, std::optional<bool> isSelected, std::optional<bool> isEnabled)
        : MenuItem(title(url))
        , m_url(std::move(url))
    {
        setState(isSelected.value_or(false) ? ControlState::on : ControlState::off);
        setEnabled(isEnabled.value_or(directoryExists(m_url.toStdString())));
        auto icon = platform::ui::Workspace::shared().icon(m_url);
        setIcon(QIcon(icon.pixmap(QSize(16, 16))));
    }

    const QString& url() const { return m_url; }

private:
    static QString title(const QString& url)
    {
        auto name = QFileInfo(url).fileName();
        return name.isEmpty() ? url : name;
    }
    QString m_url;
};

// The item that opens the panel; it never shows a mark. With no folder chosen it is
// what the button shows, so its title says what to do.
class SelectItem : public MenuItem {
public:
    SelectItem() : MenuItem(QStringLiteral("Choose a Folder\u2026")) { setShowsStateImage(false); }
};

}

URLPopUpButton::URLPopUpButton(QWidget* parent)
    : platform::ui::PopUpButton(parent)
    , m_synchronized(std::make_unique<Synchronized>())
    , m_separatorItem(new MenuItem({}, {}, {}, this))
    , m_selectItem(new SelectItem)
{
    m_separatorItem->setSeparator(true);
    // Parented to the button, so that clearing the menu never deletes them.
    m_selectItem->setParent(this);
    URLPopUpButton::update();
}

URLPopUpButton::~URLPopUpButton() = default;

QString URLPopUpButton::standardized(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

void URLPopUpButton::setURL(const std::optional<QString>& url)
{
    m_synchronized->url.set(url ? std::optional(standardized(*url)) : std::nullopt);
    update();
}

void URLPopUpButton::setURLs(const std::vector<QString>& urls)
{
    std::vector<QString> stored;
    stored.reserve(urls.size());
    for (const auto& url : urls)
        stored.push_back(standardized(url));
    m_synchronized->urls.set(std::move(stored));
    update();
}

void URLPopUpButton::update()
{
    auto* menu = this->menu();
    auto url = this->url();
    auto urls = this->urls();
    if (url && std::find(urls.begin(), urls.end(), *url) == urls.end())
        urls.insert(urls.begin(), *url);

    std::vector<MenuItem*> items;
    for (const auto& folder : urls)
        items.push_back(new PathItem(folder, url && folder == *url, std::nullopt));
    if (!items.empty())
        items.push_back(m_separatorItem);
    items.push_back(m_selectItem);

    {
        // One rebuild of the list for the whole change.
        Batch batch(*this);
        removeAllItems();
        for (auto* item : items)
            menu->addItem(item);
        setMenu(menu);
        m_selectItem->setState(url ? ControlState::off : ControlState::on);
    }
    selectCurrentFolder();
}

void URLPopUpButton::selectCurrentFolder()
{
    int index = -1;
    auto items = itemArray();
    if (auto url = this->url()) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (auto* path = dynamic_cast<PathItem*>(items[i]); path && path->url() == *url) {
                index = i;
                break;
            }
        }
    } else {
        // No folder: the button reads "Choose a Folder…" rather than nothing.
        auto found = std::find(items.begin(), items.end(), m_selectItem);
        if (found != items.end())
            index = static_cast<int>(found - items.begin());
    }
    selectItem(index);
}

void URLPopUpButton::showPopup()
{
    if (numberOfItems() == 1) {
        selectURL();
        return;
    }
    platform::ui::PopUpButton::showPopup();
}

bool URLPopUpButton::handleSendAction(const QString& action, platform::ui::Responder* to)
{
    if (selectedItem() == m_selectItem) {
        // Later, so that this send is over (and dropped as the select item's) before a
        // modal panel runs and sends the follow-up action.
        QMetaObject::invokeMethod(this, [this] { selectURL(); }, Qt::QueuedConnection);
        return false;
    }
    if (auto* path = dynamic_cast<PathItem*>(selectedItem()); path && path->url() != url())
        setURL(path->url());
    return platform::ui::PopUpButton::handleSendAction(action, to);
}

void URLPopUpButton::selectURL(Completion completion)
{
    auto* window = qobject_cast<platform::ui::Window*>(this->window());
    auto host = window ? window->shared() : nullptr;
    if (!host)
        return;
    auto panel = platform::ui::OpenPanel::make();
    panel->setCanCreateDirectories(true);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(false);
    panel->setTitle(QStringLiteral("Choose a Folder"));
    // At the current folder when it still exists, else at home.
    const auto current = url();
    panel->setDirectoryURL(QUrl::fromLocalFile(current && QFileInfo(*current).isDir() ? *current : QDir::homePath()));
    auto folder = [panel]() -> std::optional<QString> {
        auto urls = panel->urls();
        if (urls.empty())
            return std::nullopt;
        return urls.front().toLocalFile();
    };
    if (mode() == Mode::sheet) {
        panel->beginSheetModal(host, [completion, folder](platform::ui::ModalResponse response) {
            if (completion)
                completion(response, folder());
        });
        return;
    }
    host->addChildWindow(panel, platform::ui::ChildOrdering::above);
    auto response = panel->runModal();
    host->removeChildWindow(panel);
    if (completion)
        completion(response, folder());
}

void URLPopUpButton::selectURL()
{
    QPointer<URLPopUpButton> self(this);
    selectURL([self](platform::ui::ModalResponse response, std::optional<QString> folder) {
        if (!self)
            return;
        if (response != platform::ui::modalResponse::OK) {
            // Back to the current folder: a cancelled panel leaves "Select…" unselected.
            self->selectCurrentFolder();
            return;
        }
        self->setURL(folder);
        self->sendAction(self->action(), self->target());
    });
}

platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didSendActionFiltered(URLPopUpButton* button)
{
    QPointer<URLPopUpButton> weak(button);
    return bindle::didSendAction(*button).filter([weak](const platform::reactive::Unit&) {
        return weak && weak->selectedItem() != weak->selectMenuItem();
    });
}

std::shared_ptr<URLProperty> urlProperty(URLPopUpButton* button)
{
    QPointer<URLPopUpButton> weak(button);
    auto read = [weak]() -> std::optional<QString> { return weak ? weak->url() : std::nullopt; };
    bindle::PropertyAccessor<QObject, std::optional<QString>> accessor(
        [read](const QObject&) { return read(); },
        [weak](QObject&, const std::optional<QString>& url) {
            if (weak)
                weak->setURL(url);
        },
        "url");
    auto changes = didSendActionFiltered(button).map([read](const platform::reactive::Unit&) { return read(); });
    return URLProperty::make(platform::ui::sharedHandle(button), std::move(accessor), std::move(changes));
}

}
