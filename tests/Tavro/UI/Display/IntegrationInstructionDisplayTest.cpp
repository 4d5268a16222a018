// The connect-a-service page and the service picker on a real X server (Xvfb with
// openbox), pressed and clicked through XTest, the services named by a deployment.
#include "IntegrationSceneFixture.hpp"

#include "Bindle/Controls.hpp"
#include "Integration/Integration/Deployment.hpp"
#include "Internal/Extension/Path.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/PopoverPresentation.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Instruction.hpp"
#include "Tavro/UI/View/Preference/Integration/View.Preference.Integration.Service.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using integration::Service;

class IntegrationPageTest : public IntegrationSceneTest {
protected:
    void TearDown() override
    {
        IntegrationSceneTest::TearDown();
        windows.clear();
    }

    // `controller`'s view alone in a shown, exposed window.
    platform::ui::Window& showInWindow(const std::shared_ptr<platform::ui::ViewController>& controller, QPoint at)
    {
        auto window = platform::ui::Window::make(QRect(at, QSize(360, 260)), platform::ui::styleMask::titled);
        window->setContentViewController(controller);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
        windows.push_back(window);
        return *window;
    }

    std::vector<std::shared_ptr<platform::ui::Window>> windows;
};

using IntegrationInstructionTest = IntegrationPageTest;

TEST_F(IntegrationInstructionTest, EachServiceButtonSendsItsServiceOncePerPress)
{
    auto page = construct<IntegrationInstructionViewController>();
    auto& window = showInWindow(page, QPoint(100, 100));
    const auto& buttons = page->buttons();
    ASSERT_EQ(buttons.size(), 3u);
    const std::vector<std::pair<Service, QString>> expected { { Service::dropbox, "Dropbox" }, { Service::googleDrive, "Google Drive" }, { Service::imgur, "Imgur" } };
    EXPECT_EQ(page->buttonStackView->views(platform::ui::StackGravity::center), (std::vector<QWidget*> { buttons[0], buttons[1], buttons[2] }));
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        auto* button = buttons[index];
        EXPECT_EQ(button->service(), expected[index].first);
        EXPECT_EQ(button->title(), expected[index].second);
        EXPECT_FALSE(button->image().isNull());
        EXPECT_EQ(button->imagePosition(), platform::ui::ImagePosition::imageLeft);
        EXPECT_EQ(button->alignment(), Qt::AlignHCenter);
        EXPECT_EQ(button->bezelStyle(), platform::ui::BezelStyle::shadowlessSquare);
        EXPECT_FALSE(button->isBordered());
        EXPECT_NE(dynamic_cast<IntegrationInstructionButtonCell*>(&button->cell()), nullptr);
        EXPECT_EQ(button->sizeHint().height(), button->platform::ui::Button::sizeHint().height() + 10);
        EXPECT_EQ(button->sizeHint().width(), button->platform::ui::Button::sizeHint().width());
        // The icon left of the title, the two centred together.
        QRectF bounds = button->rect();
        auto image = button->cell().imageRect(bounds);
        auto title = button->cell().titleRect(bounds);
        EXPECT_LT(image.right(), title.left());
        EXPECT_NEAR(image.left() - bounds.left(), bounds.right() - title.right(), 2.0) << index;
    }
    support::writeScreenshot(window, QStringLiteral("instruction"));

    std::vector<Service> sent;
    auto observation = page->didSelect().observeValues([&](const Service& service) { sent.push_back(service); });
    click(*buttons[1], buttons[1]->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return !sent.empty(); }, 60s));
    support::EventLoop::processPending();
    EXPECT_EQ(sent, std::vector<Service> { Service::googleDrive });
    click(*buttons[0], buttons[0]->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return sent.size() == 2; }, 60s));
    click(*buttons[2], buttons[2]->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return sent.size() == 3; }, 60s));
    EXPECT_EQ(sent, (std::vector<Service> { Service::googleDrive, Service::dropbox, Service::imgur }));

    // A later subscriber hears only later presses.
    std::vector<Service> later;
    auto lateObservation = page->didSelect().observeValues([&](const Service& service) { later.push_back(service); });
    support::EventLoop::processPending();
    EXPECT_TRUE(later.empty());
    click(*buttons[0], buttons[0]->rect().center());
    ASSERT_TRUE(support::pumpUntil([&] { return later.size() == 1; }, 60s));
    EXPECT_EQ(later, std::vector<Service> { Service::dropbox });
    observation->dispose();
    lateObservation->dispose();
}

TEST_F(IntegrationInstructionTest, TheOutlineIsTheGridColourHalfAPointInAndAHeldButtonLooksTheSame)
{
    auto page = construct<IntegrationInstructionViewController>();
    showInWindow(page, QPoint(100, 100));
    auto* button = page->buttons().front();
    auto rest = button->grab().toImage();
    auto grid = platform::ui::systemColor(platform::ui::SystemColor::grid, platform::ui::effectiveAppearance(button));
    // A one-point stroke on the 0.5-inset rectangle covers the outermost pixels exactly,
    // away from the rounded corners; the pixels inside are not the outline.
    int middleX = rest.width() / 2;
    int middleY = rest.height() / 2;
    for (QPoint edge : { QPoint(middleX, 0), QPoint(middleX, rest.height() - 1), QPoint(0, middleY), QPoint(rest.width() - 1, middleY) })
        EXPECT_EQ(rest.pixelColor(edge).rgb(), grid.rgb()) << edge.x() << "," << edge.y();
    EXPECT_NE(rest.pixelColor(middleX, 2).rgb(), grid.rgb());
    EXPECT_NE(rest.pixelColor(0, 0).rgb(), grid.rgb()) << "the corner is rounded";

    auto centre = button->mapToGlobal(button->rect().center());
    input->movePointer(static_cast<std::int16_t>(centre.x()), static_cast<std::int16_t>(centre.y()));
    input->buttonPress(1);
    input->sync();
    ASSERT_TRUE(support::pumpUntil([&] { return button->isDown(); }, 60s));
    auto held = button->grab().toImage();
    input->buttonRelease(1);
    input->sync();
    ASSERT_TRUE(support::pumpUntil([&] { return !button->isDown(); }, 60s));
    EXPECT_EQ(held, rest);
}

TEST_F(IntegrationInstructionTest, AButtonFromASceneKeepsItsCellAndHasNoService)
{
    IntegrationInstructionButton plain;
    EXPECT_EQ(plain.service(), std::nullopt);
    EXPECT_TRUE(plain.title().isEmpty());
    EXPECT_EQ(dynamic_cast<IntegrationInstructionButtonCell*>(&plain.cell()), nullptr);
    EXPECT_TRUE(plain.isBordered());
}

TEST_F(IntegrationInstructionTest, AServiceWithoutAClientIDIsNotOffered)
{
    auto deployment = integration::Deployment::current();
    deployment.imgur = {};
    integration::Deployment::setCurrent(deployment);
    auto page = construct<IntegrationInstructionViewController>();
    ASSERT_EQ(page->buttons().size(), 2u);
    EXPECT_EQ(page->buttons()[0]->service(), Service::dropbox);
    EXPECT_EQ(page->buttons()[1]->service(), Service::googleDrive);
    auto picker = construct<IntegrationServiceSelectionViewController>();
    EXPECT_EQ(picker->tableView->numberOfRows(), 2);
}

TEST_F(IntegrationInstructionTest, WithoutAnyConfiguredServiceThePageSaysWhereTheyAreConfigured)
{
    integration::Deployment::setCurrent(integration::Deployment());
    auto page = construct<IntegrationInstructionViewController>();
    EXPECT_TRUE(page->buttons().empty());
    auto const text = page->instructionTextField->text();
    EXPECT_NE(text.indexOf(QStringLiteral("configured in the integrations file")), -1) << text.toStdString();
    auto const file = QString::fromStdString(internal::abbreviatedPath(integration::Deployment::defaultPath()));
    EXPECT_TRUE(text.contains(file)) << text.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral("Tavro 2/Integrations.json")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << "one line";
    EXPECT_GE(page->instructionTextField->minimumWidth(), page->instructionTextField->fontMetrics().horizontalAdvance(text)) << "shown whole";
}

class IntegrationServiceSelectionTest : public IntegrationPageTest {
protected:
    void SetUp() override
    {
        IntegrationPageTest::SetUp();
        if (IsSkipped())
            return;
        host = platform::ui::ViewController::make<SceneHost>(QSize(420, 320));
        showInWindow(host, QPoint(80, 80));
        picker = construct<IntegrationServiceSelectionViewController>();
        observation = picker->didSelect().observeValues([this](const Service& service) { sent.push_back(service); });
    }

    void TearDown() override
    {
        if (observation)
            observation->dispose();
        if (picker && picker->presentingViewController())
            host->dismiss(picker);
        IntegrationPageTest::TearDown();
    }

    QWidget* present()
    {
        host->present(picker, platform::ui::PopoverPresentation { QRect(150, 20, 40, 20), host->view(), platform::ui::RectEdge::minY,
                                  platform::ui::PopoverBehavior::applicationDefined });
        auto* popover = picker->view()->window();
        EXPECT_TRUE(support::pumpUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed() && popover->isActiveWindow(); }, 60s));
        return popover;
    }

    IntegrationServiceSelectionTableCellView* cell(int row) const
    {
        return qobject_cast<IntegrationServiceSelectionTableCellView*>(picker->tableView->view(0, row, true));
    }

    // A click at `x` in a row, waited for through the table's action.
    void clickRow(int row, int x)
    {
        auto& table = *picker->tableView.get();
        auto before = sends;
        auto counted = bindle::didSendAction(table).observeValues([this](const platform::reactive::Unit&) { ++sends; });
        click(*table.viewport(), QPoint(x, row * table.rowHeight() + table.rowHeight() / 2 - table.clipOrigin().y()));
        EXPECT_TRUE(support::pumpUntil([&] { return sends == before + 1; }, 60s));
        counted->dispose();
    }

    std::shared_ptr<platform::ui::ViewController> host;
    std::shared_ptr<IntegrationServiceSelectionViewController> picker;
    platform::reactive::DisposablePtr observation;
    std::vector<Service> sent;
    int sends = 0;
};

TEST_F(IntegrationServiceSelectionTest, EveryClickOnARowSendsItsServiceAndEachShowingStartsUnselected)
{
    auto* popover = present();
    auto& table = *picker->tableView.get();
    ASSERT_EQ(table.numberOfRows(), 3);
    const std::vector<std::pair<Service, QString>> rows { { Service::dropbox, "Dropbox" }, { Service::googleDrive, "Google Drive" }, { Service::imgur, "Imgur" } };
    for (int row = 0; row < 3; ++row) {
        ASSERT_NE(cell(row), nullptr);
        EXPECT_EQ(cell(row)->service(), rows[row].first);
        EXPECT_EQ(cell(row)->nameTextField->text(), rows[row].second);
        EXPECT_FALSE(cell(row)->serviceImageView->pixmap().isNull());
    }
    EXPECT_TRUE(table.selectedRowIndexes().empty());

    // The same row twice, apart enough not to make a double click: two sends.
    clickRow(1, 20);
    clickRow(1, 120);
    EXPECT_EQ(sent, (std::vector<Service> { Service::googleDrive, Service::googleDrive }));
    // The selected row of the key window draws its name in the selected text colour.
    auto appearance = platform::ui::effectiveAppearance(cell(1));
    EXPECT_TRUE(cell(1)->isHighlighted());
    EXPECT_EQ(cell(1)->nameTextField->textColor(), platform::ui::systemColor(platform::ui::SystemColor::alternateSelectedControlText, appearance));
    EXPECT_EQ(cell(0)->nameTextField->textColor(), platform::ui::systemColor(platform::ui::SystemColor::label, appearance));
    // The name lies on the selection's accent, not on a background of its own.
    auto shot = popover->grab().toImage();
    auto* name = cell(1)->nameTextField.get();
    auto besideText = name->mapTo(popover, QPoint(name->width() - 4, name->height() / 2));
    EXPECT_EQ(shot.pixelColor(besideText).rgb(), platform::ui::systemColor(platform::ui::SystemColor::selectedContentBackground, appearance).rgb());
    support::writeScreenshot(*host->view()->window(), *popover, QStringLiteral("picker"));

    // Below the last row: nothing is sent.
    int below = 3 * table.rowHeight() + 4 - table.clipOrigin().y();
    ASSERT_LT(below, table.viewport()->height());
    ASSERT_EQ(table.row(QPoint(20, below + table.clipOrigin().y())), -1);
    auto before = sends;
    auto counted = bindle::didSendAction(table).observeValues([this](const platform::reactive::Unit&) { ++sends; });
    click(*table.viewport(), QPoint(20, below));
    ASSERT_TRUE(support::pumpUntil([&] { return sends == before + 1; }, 60s));
    counted->dispose();
    EXPECT_EQ(sent.size(), 2u);

    // Another window key: the label colour.
    clickRow(2, 20);
    windows.front()->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return windows.front()->isKeyWindow() && !popover->isActiveWindow(); }, 60s));
    EXPECT_FALSE(cell(2)->isHighlighted());
    EXPECT_EQ(cell(2)->nameTextField->textColor(), platform::ui::systemColor(platform::ui::SystemColor::label, appearance));

    // Shown again: the same three rows, none selected.
    host->dismiss(picker);
    ASSERT_TRUE(support::pumpUntil([&] { return !popover->isVisible(); }, 60s));
    present();
    EXPECT_EQ(picker->tableView->numberOfRows(), 3);
    EXPECT_TRUE(picker->tableView->selectedRowIndexes().empty());
}

TEST_F(IntegrationServiceSelectionTest, ATextThatNamesNoServiceEmptiesARowThatShowedOne)
{
    present();
    auto* shown = cell(0);
    ASSERT_EQ(shown->service(), Service::dropbox);
    shown->setObjectValue(QStringLiteral("Box"));
    EXPECT_EQ(shown->service(), std::nullopt);
    EXPECT_TRUE(shown->nameTextField->text().isEmpty());
    EXPECT_TRUE(shown->serviceImageView->pixmap().isNull());
    shown->setObjectValue(QStringLiteral("Imgur"));
    EXPECT_EQ(shown->service(), Service::imgur);
    EXPECT_EQ(shown->nameTextField->text(), "Imgur");
    shown->setObjectValue(42);
    EXPECT_EQ(shown->service(), std::nullopt);

    // A fresh cell had no service: it keeps what its scene put in.
    auto* fresh = TableCellView::make<IntegrationServiceSelectionTableCellView>();
    auto* name = new platform::ui::TextField(fresh);
    name->setText(QStringLiteral("Service"));
    fresh->nameTextField.connect(name);
    fresh->setObjectValue(QStringLiteral("Box"));
    EXPECT_EQ(name->text(), "Service");
    delete fresh;

    // The table sits 7 points in from the top, left and right, 6 from the bottom.
    auto* table = picker->tableView.get();
    auto* wrapper = table->parentWidget();
    ASSERT_EQ(wrapper, picker->scrollView->widget());
    EXPECT_EQ(table->geometry(), wrapper->rect().adjusted(7, 7, -7, -6));
}

}}
}
