#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Tavro/Tavro.Cast.hpp"
#include "Tavro/UI/View/Library/Table/View.Library.Table.Cell.Menu.hpp"

#include "Support/WidgetApplication.hpp"

#include <QLabel>
#include <QMenu>

#include <string>
#include <vector>

namespace tavro::testing {

using Log = std::vector<std::string>;

using TestStoryboardController = NamedStoryboardController<"factory-test">;

class Singlet : public platform::ui::WindowController, public TestStoryboardController, public SingletController {
    Q_OBJECT
};

class SingletSubclass : public Singlet {
    Q_OBJECT
};

class Plain : public platform::ui::ViewController, public TestStoryboardController {
    Q_OBJECT

public:
    using CastView = QLabel;
    using CastObject = std::string;
    Log* log = nullptr;
    void setRepresentedObject(std::any object) override
    {
        if (log)
            log->push_back(object.has_value() ? "representedObject" : "representedObject nil");
        ViewController::setRepresentedObject(std::move(object));
    }

protected:
    void loadView() override { setView(new QLabel("plain")); }
    void viewDidLoad() override
    {
        if (log)
            log->push_back("viewDidLoad");
    }
};

class Mislabelled : public platform::ui::ViewController, public TestStoryboardController {
    Q_OBJECT
};

class Framed : public platform::ui::WindowController, public TestStoryboardController {
    Q_OBJECT

public:
    using CastViewController = Plain;
    using CastWindow = platform::ui::Window;
};

class Contented : public platform::ui::WindowController, public TestStoryboardController {
    Q_OBJECT
};

class StatusMenu : public QMenu {
    Q_OBJECT
};

Log* sceneLog = nullptr;

class FactoryTest : public support::WidgetTest {
protected:
    FactoryTest()
    {
        sceneLog = &log;
        registerStoryboards();
        platform::ui::Storyboard::registerProvider("factory-test", [](platform::ui::Storyboard& storyboard) {
            auto windowed = [](std::shared_ptr<platform::ui::WindowController> controller) {
                controller->setWindow(platform::ui::Window::make(QRect(0, 0, 200, 100), platform::ui::styleMask::titled));
                return controller;
            };
            storyboard.addScene("Singlet", [windowed](platform::ui::Storyboard&) { return windowed(platform::ui::WindowController::make<Singlet>()); });
            storyboard.addScene("SingletSubclass", [windowed](platform::ui::Storyboard&) { return windowed(platform::ui::WindowController::make<SingletSubclass>()); });
            storyboard.addScene("Plain", [](platform::ui::Storyboard&) {
                auto plain = platform::ui::ViewController::make<Plain>();
                plain->log = sceneLog;
                return plain;
            });
            storyboard.addScene("Mislabelled", [](platform::ui::Storyboard&) { return platform::ui::ViewController::make<Plain>(); });
            storyboard.addScene("Contented", [windowed](platform::ui::Storyboard&) {
                auto controller = windowed(platform::ui::WindowController::make<Contented>());
                auto content = platform::ui::ViewController::make<Plain>();
                content->log = sceneLog;
                controller->setContentViewController(content);
                return controller;
            });
            storyboard.addScene("Framed", [windowed](platform::ui::Storyboard&) { return windowed(platform::ui::WindowController::make<Framed>()); });
        });
        platform::ui::Nib::registerProvider("status-bar-menu", [](QObject*) { return std::vector<QObject*> { new QObject, new StatusMenu, new QMenu }; });
    }

    Log log;
};

TEST_F(FactoryTest, ASingletIsFoundWhileItsWindowLivesAndRetainedUntilItCloses)
{
    auto first = construct<Singlet>();
    EXPECT_EQ(construct<Singlet>(), first);
    first->window()->orderOut(nullptr);
    EXPECT_EQ(construct<Singlet>(), first);

    std::weak_ptr<Singlet> weak = first;
    first.reset();
    ASSERT_FALSE(weak.expired()); // retained by its window
    weak.lock()->close();
    EXPECT_TRUE(weak.expired());
    auto next = construct<Singlet>();
    EXPECT_NE(next, nullptr);
    next->close();
}

TEST_F(FactoryTest, ASingletOfAnotherExactClassIsNotReturned)
{
    auto base = construct<Singlet>();
    auto subclass = construct<SingletSubclass>();
    EXPECT_NE(std::static_pointer_cast<Singlet>(subclass), base);
    EXPECT_EQ(construct<Singlet>(), base);
    EXPECT_EQ(construct<SingletSubclass>(), subclass);
    base->close();
    subclass->close();
}

TEST_F(FactoryTest, AViewControllerComesLoadedThenTakesItsRepresentedObject)
{
    auto plain = construct<Plain>(std::make_shared<std::string>("holiday"));
    EXPECT_EQ(log, (Log { "viewDidLoad", "representedObject" }));
    EXPECT_TRUE(plain->isViewLoaded());
    log.clear();
    construct<Plain>(std::any());
    EXPECT_EQ(log, (Log { "viewDidLoad", "representedObject nil" }));
}

TEST_F(FactoryTest, AWindowControllerHandsItsRepresentedObjectToItsContent)
{
    auto framed = construct<Framed>(std::make_shared<std::string>("ignored"));
    EXPECT_EQ(framed->window()->contentViewController(), nullptr);
    EXPECT_TRUE(log.empty());

    auto contented = construct<Contented>(std::any());
    auto content = std::dynamic_pointer_cast<Plain>(contented->window()->contentViewController());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(log, (Log { "viewDidLoad", "representedObject nil" }));
    framed->close();
    contented->close();
}

TEST_F(FactoryTest, CastsReadWhatIsThereAsTheDeclaredTypes)
{
    auto plain = construct<Plain>();
    EXPECT_EQ(cast(*plain).view()->text(), "plain");
    EXPECT_EQ(cast(*plain).object(), nullptr);
    plain->setRepresentedObject(std::make_shared<int>(3));
    EXPECT_EQ(cast(*plain).object(), nullptr); // another type
    plain->setRepresentedObject(std::make_shared<std::string>("name"));
    EXPECT_EQ(*cast(*plain).object(), "name");

    auto framed = platform::ui::WindowController::make<Framed>();
    EXPECT_EQ(cast(*framed).window(), nullptr);
    EXPECT_EQ(cast(*framed).viewController(), nullptr);
    framed->setWindow(platform::ui::Window::make(QRect(0, 0, 100, 100), platform::ui::styleMask::titled));
    EXPECT_EQ(cast(*framed).viewController(), nullptr);
    auto first = platform::ui::ViewController::make<Plain>();
    framed->setContentViewController(first);
    EXPECT_EQ(cast(*framed).viewController(), first);
    auto second = platform::ui::ViewController::make<Plain>();
    framed->setContentViewController(second);
    EXPECT_EQ(cast(*framed).viewController(), second);
    EXPECT_EQ(cast(*framed).window(), framed->window());
}

TEST_F(FactoryTest, NibsGiveAFreshObjectOfTheAskedClass)
{
    EXPECT_EQ(Nib::fromRawValue("status-bar-menu"), Nib(Nib::Name::statusBarMenu));
    EXPECT_EQ(Nib::fromRawValue("Status-Bar-Menu"), std::nullopt);
    EXPECT_EQ(Nib(Nib::Name::libraryTableCellMenu).rawValue(), "library-table-cell-menu");
    auto first = object<QMenu>(Nib::Name::statusBarMenu);
    auto second = object<QMenu>(Nib::Name::statusBarMenu);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<StatusMenu*>(first.get()), nullptr);
    EXPECT_EQ(object<QLabel>(Nib::Name::statusBarMenu), nullptr);
    EXPECT_NE(object<LibraryTableCellMenu>(Nib::Name::libraryTableCellMenu), nullptr);
    EXPECT_EQ(rawValue(Resource::acknowledgements), "acknowledgements");
    EXPECT_EQ(LibraryStoryboardController::storyboardName(), "library");
}

using FactoryDeathTest = FactoryTest;

TEST_F(FactoryDeathTest, PackagingFaultsStopNamingWhatIsWrong)
{
    EXPECT_DEATH(construct<Mislabelled>(), "Cannot construct storyboard controller for Mislabelled or any of it's parents\\.");
    // Every nib of the application has its provider, so the missing one is asked of the
    // registry the application's nibs are made from.
    EXPECT_DEATH(platform::ui::Nib::named("no-such-menu"), "No nib named 'no-such-menu'\\.");
    auto framed = platform::ui::WindowController::make<Framed>();
    framed->setWindow(platform::ui::Window::make(QRect(0, 0, 100, 100), platform::ui::styleMask::titled));
    framed->setContentViewController(platform::ui::ViewController::make());
    EXPECT_DEATH(cast(*framed).viewController(), "Could not cast value of type 'platform::ui::ViewController' to 'tavro::testing::Plain'\\.");
}

}

#include "FactoryTest.moc"
