// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/Component/Component.Button.PopUp.URL.hpp"

#include "Platform/UI/OpenPanel.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QTest>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::ui::ControlState;

struct Shown {
    QString title;
    bool on = false;
    bool enabled = true;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& item)
    {
        return out << item.title.toStdString() << (item.on ? " (on)" : "") << (item.enabled ? "" : " (disabled)");
    }
};

const QString select = QStringLiteral("Choose a Folder\u2026");
const Shown separator { "—" };

std::vector<Shown> menuOf(URLPopUpButton& button)
{
    std::vector<Shown> shown;
    for (auto* item : button.itemArray()) {
        if (item->isSeparator())
            shown.push_back(separator);
        else
            shown.push_back({ item->text(), item->state() == ControlState::on, item->isEnabled() });
    }
    return shown;
}

class URLPopUpButtonTest : public support::WidgetTest {
protected:
    URLPopUpButtonTest()
    {
        for (auto name : { "F", "A", "B" })
            QDir().mkpath(folder(name));
    }
    QString folder(const char* name) const { return QString::fromStdString(directory.file(name)); }

    support::TemporaryDirectory directory;
};

TEST_F(URLPopUpButtonTest, TheMenuListsTheFoldersThenSelect)
{
    URLPopUpButton button;
    EXPECT_EQ(menuOf(button), (std::vector<Shown> { { select, true } }));
    EXPECT_EQ(button.mode(), URLPopUpButton::Mode::sheet);
    EXPECT_EQ(button.currentText(), select) << "no folder: the button asks for one instead of showing nothing";

    int const before = button.reloadCount();
    button.setURL(folder("F"));
    EXPECT_EQ(button.reloadCount(), before + 1) << "one rebuild of the list per change";
    EXPECT_EQ(menuOf(button), (std::vector<Shown> { { "F", true }, separator, { select } }));
    EXPECT_EQ(button.selectedItem()->text(), "F");
    EXPECT_FALSE(button.itemArray().front()->icon().isNull());

    button.setURLs({ folder("A"), folder("B") });
    EXPECT_EQ(menuOf(button), (std::vector<Shown> { { "F", true }, { "A" }, { "B" }, separator, { select } }));
    button.setURL(folder("B"));
    EXPECT_EQ(menuOf(button), (std::vector<Shown> { { "A" }, { "B", true }, separator, { select } }));
    EXPECT_EQ(button.indexOfSelectedItem(), 1);
    button.setURL(std::nullopt);
    EXPECT_EQ(menuOf(button), (std::vector<Shown> { { "A" }, { "B" }, separator, { select, true } }));
    EXPECT_EQ(button.indexOfSelectedItem(), 3);
    EXPECT_EQ(button.currentText(), select);

    button.setURLs({});
    button.setURL(folder("A") + "/./../F/.");
    EXPECT_EQ(button.url(), folder("F"));
    EXPECT_EQ(menuOf(button).front(), (Shown { "F", true }));

    button.setURL(folder("gone"));
    EXPECT_EQ(menuOf(button).front(), (Shown { "gone", true, false }));
}

struct Target : platform::ui::Responder {
    explicit Target(URLPopUpButton* button)
    {
        Responder::addAction("chooseFolder:", [this, button](QObject*) { seen.push_back(button->url()); });
    }
    std::vector<std::optional<QString>> seen;
};

class URLPopUpButtonChoiceTest : public URLPopUpButtonTest {
protected:
    URLPopUpButtonChoiceTest()
    {
        window = platform::ui::Window::make(QRect(100, 100, 320, 200), platform::ui::styleMask::titled);
        button = new URLPopUpButton;
        window->setContentView(button);
        button->setAction("chooseFolder:");
        button->setTarget(&target);
        property = urlProperty(button);
        property->signal().observeValues([this](const std::optional<QString>& url) { changes.push_back(url); });
        didSendActionFiltered(button).observeValues([this](auto) { ++filtered; });
        window->makeKeyAndOrderFront(nullptr);
    }
    ~URLPopUpButtonChoiceTest() override
    {
        if (auto* panel = platform::ui::OpenPanel::shown())
            panel->cancel();
        window->close();
    }
    platform::ui::OpenPanel* waitForPanel()
    {
        support::pumpUntil([] { return platform::ui::OpenPanel::shown() != nullptr; }, 60s);
        return platform::ui::OpenPanel::shown();
    }
    void chooseSelect()
    {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_End);
    }

    std::shared_ptr<platform::ui::Window> window;
    URLPopUpButton* button;
    Target target { nullptr };
    std::shared_ptr<URLProperty> property;
    std::vector<std::optional<QString>> changes;
    int filtered = 0;
};

TEST_F(URLPopUpButtonChoiceTest, APressOnANewControlOpensThePanelAtOnce)
{
    Target recording(button);
    button->setTarget(&recording);
    button->showPopup();
    auto* panel = platform::ui::OpenPanel::shown();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(button->view()->isVisible());
    EXPECT_TRUE(panel->canChooseDirectories());
    EXPECT_FALSE(panel->canChooseFiles());
    EXPECT_TRUE(panel->canCreateDirectories());
    EXPECT_EQ(panel->title(), "Choose a Folder");
    EXPECT_EQ(panel->directoryURL(), QUrl::fromLocalFile(QDir::homePath())) << "no folder yet: at home, never the working folder";
    support::writeScreenshot(*window, *panel, "sheet");
    panel->choose({ QUrl::fromLocalFile(folder("A")) });
    panel->ok();
    EXPECT_EQ(button->url(), folder("A"));
    EXPECT_EQ(recording.seen, std::vector<std::optional<QString>> { folder("A") });
    EXPECT_EQ(changes, std::vector<std::optional<QString>> { folder("A") });
}

TEST_F(URLPopUpButtonChoiceTest, SelectThenOKSetsTheFolderBeforeTheOneAction)
{
    Target recording(button);
    button->setTarget(&recording);
    button->setURL(folder("F"));
    support::writeScreenshot(*button, "closed");
    button->platform::ui::PopUpButton::showPopup();
    support::EventLoop::processPending();
    support::writeScreenshot(*button->view()->window(), "open");
    button->hidePopup();

    chooseSelect();
    auto* panel = waitForPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directoryURL(), QUrl::fromLocalFile(folder("F"))) << "at the current folder";
    EXPECT_EQ(filtered, 0);
    EXPECT_TRUE(recording.seen.empty());
    panel->choose({ QUrl::fromLocalFile(folder("B")) });
    panel->ok();
    EXPECT_EQ(button->url(), folder("B"));
    EXPECT_EQ(recording.seen, std::vector<std::optional<QString>> { folder("B") });
    EXPECT_EQ(changes, std::vector<std::optional<QString>> { folder("B") });
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(button->selectedItem()->text(), "B");
}

TEST_F(URLPopUpButtonChoiceTest, CancelChangesAndSendsNothing)
{
    Target recording(button);
    button->setTarget(&recording);
    button->setURL(folder("F"));
    chooseSelect();
    auto* panel = waitForPanel();
    ASSERT_TRUE(panel);
    panel->cancel();
    support::EventLoop::processPending();
    EXPECT_EQ(button->url(), folder("F"));
    EXPECT_TRUE(recording.seen.empty());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(filtered, 0);
    EXPECT_EQ(button->selectedItem()->text(), "F");
}

TEST_F(URLPopUpButtonChoiceTest, ChoosingAnotherListedFolderMakesItCurrentFirst)
{
    Target recording(button);
    button->setTarget(&recording);
    button->setURLs({ folder("A") });
    button->setURL(folder("F"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Down);
    EXPECT_EQ(button->url(), folder("A"));
    EXPECT_EQ(recording.seen, std::vector<std::optional<QString>> { folder("A") });
    EXPECT_EQ(changes, std::vector<std::optional<QString>> { folder("A") });
}

TEST_F(URLPopUpButtonChoiceTest, URLsSetFromCodeSendNothing)
{
    Target recording(button);
    button->setTarget(&recording);
    button->setURL(folder("F"));
    property->setValue(folder("A"));
    EXPECT_EQ(button->url(), folder("A"));
    EXPECT_EQ(property->value(), folder("A"));
    EXPECT_EQ(menuOf(*button).front(), (Shown { "A", true }));
    EXPECT_TRUE(recording.seen.empty());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(filtered, 0);
}

TEST_F(URLPopUpButtonTest, OutsideAnyWindowNoPanelOpens)
{
    URLPopUpButton button;
    bool completed = false;
    button.selectURL([&](platform::ui::ModalResponse, std::optional<QString>) { completed = true; });
    button.showPopup();
    EXPECT_EQ(platform::ui::OpenPanel::shown(), nullptr);
    EXPECT_FALSE(completed);
}

}}
}
