// Before any Qt header: Bindle names a variable "signals", a Qt keyword macro.
#include "Bindle/Controls.hpp"

#include "Tavro/UI/Component/Component.Button.PopUp.hpp"

#include "Platform/UI/Responder.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/WindowManagerTest.hpp"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <vector>

namespace tavro::testing {
namespace { namespace TAVRO_TEST_FILE {

using NameIdentifier = Menu::NameIdentifier;

struct Target : platform::ui::Responder {
    Target()
    {
        Responder::addAction("choose:", [this](QObject*) { ++actions; });
    }
    int actions = 0;
};

class PopUpButtonTest : public support::WidgetTest {
protected:
    PopUpButtonTest()
    {
        button.reset(PopUpButton::make());
        button->setItemObjects({ gif, mov, mp4 });
        button->setAction("choose:");
        button->setTarget(&target);
        button->resize(160, 28);
    }
    std::vector<QString> titles() const
    {
        std::vector<QString> shown;
        for (int i = 0; i < button->count(); ++i)
            shown.push_back(button->itemText(i));
        return shown;
    }

    NameIdentifierPointer gif = NameIdentifier::make("GIF", "gif");
    NameIdentifierPointer mov = NameIdentifier::make("MOV", "mov");
    NameIdentifierPointer mp4 = NameIdentifier::make("MP4", "mp4");
    Target target;
    std::unique_ptr<PopUpButton> button;
};

TEST_F(PopUpButtonTest, SelectionByObjectAndIdentifier)
{
    EXPECT_EQ(titles(), (std::vector<QString> { "GIF", "MOV", "MP4" }));
    struct Case {
        const char* name;
        std::function<void()> change;
        NameIdentifierPointer selected;
    };
    const Case cases[] = {
        { "listed object", [&] { button->setSelectedItemObject(mov); }, mov },
        { "an equal but distinct object", [&] { button->setSelectedItemObject(NameIdentifier::make("MOV", "mov")); }, nullptr },
        { "identifier", [&] { button->setSelectedItemObjectIdentifier(QString("mp4")); }, mp4 },
        { "unknown identifier", [&] { button->setSelectedItemObjectIdentifier(QString("webm")); }, nullptr },
        { "no identifier", [&] { button->setSelectedItemObjectIdentifier(std::nullopt); }, nullptr },
        { "none", [&] { button->setSelectedItemObject(nullptr); }, nullptr },
    };
    for (const auto& c : cases) {
        button->setSelectedItemObject(gif);
        c.change();
        EXPECT_EQ(button->selectedItemObject(), c.selected) << c.name;
        EXPECT_EQ(button->selectedItemObjectIdentifier(), c.selected ? std::optional(c.selected->identifier()) : std::nullopt) << c.name;
        EXPECT_EQ(button->indexOfSelectedItem() < 0, !c.selected) << c.name;
        EXPECT_EQ(button->objectValue().has_value(), c.selected != nullptr) << c.name;
    }
    EXPECT_EQ(target.actions, 0);
}

TEST_F(PopUpButtonTest, ReplacingTheObjectsRetitlesAndReportsTheNewSelection)
{
    button->setSelectedItemObject(mp4);
    QSignalSpy notified(button.get(), &PopUpButton::selectedItemObjectChanged);
    auto webm = NameIdentifier::make("WebM", "webm");
    auto apng = NameIdentifier::make("APNG", "apng");
    auto avif = NameIdentifier::make("AVIF", "avif");
    button->setItemObjects({ webm, apng, avif });
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(button->selectedItemObject(), button->itemObjects()[button->indexOfSelectedItem()]);

    // A renamed object keeps its old title until the objects are set again.
    apng->setName("Animated PNG");
    EXPECT_EQ(titles()[1], "APNG");
    button->setItemObjects(button->itemObjects());
    EXPECT_EQ(titles()[1], "Animated PNG");

    button->setItemObjects({});
    EXPECT_EQ(button->selectedItemObject(), nullptr);
    EXPECT_EQ(button->selectedItemObjectIdentifier(), std::nullopt);
}

TEST_F(PopUpButtonTest, CodeNotifiesWhileTheUsersChoiceActs)
{
    auto property = selectedItemObjectIdentifierProperty(button.get());
    std::vector<std::optional<QString>> changes;
    property->signal().observeValues([&](const std::optional<QString>& identifier) { changes.push_back(identifier); });
    QSignalSpy notified(button.get(), &PopUpButton::selectedItemObjectChanged);

    property->setValue(QString("mov"));
    EXPECT_EQ(button->selectedItemObject(), mov);
    EXPECT_EQ(property->value(), std::optional<QString>("mov"));
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(target.actions, 0);
    EXPECT_TRUE(changes.empty());

    button->show();
    button->setFocus();
    QTest::keyClick(button.get(), Qt::Key_Down);
    EXPECT_EQ(target.actions, 1);
    EXPECT_EQ(changes, (std::vector<std::optional<QString>> { QString("mp4") }));
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(PopUpButtonTest, TheListIsBuiltOncePerChangeNotOncePerItem)
{
    int const before = button->reloadCount();
    button->setItemObjects({ gif, mov, mp4, NameIdentifier::make("WebM", "webm") });
    EXPECT_EQ(button->reloadCount(), before + 1) << "replacing four items is one change";
    EXPECT_EQ(titles(), (std::vector<QString> { "GIF", "MOV", "MP4", "WebM" }));
    // Outside a batch, a change to one item shows at once.
    button->itemAt(1)->setText("QuickTime");
    EXPECT_EQ(button->reloadCount(), before + 2);
    EXPECT_EQ(titles()[1], "QuickTime");
    {
        platform::ui::PopUpButton::Batch batch(*button);
        button->itemAt(0)->setText("A");
        button->itemAt(2)->setText("C");
        EXPECT_EQ(button->reloadCount(), before + 2) << "nothing is built while the batch lives";
    }
    EXPECT_EQ(button->reloadCount(), before + 3);
    EXPECT_EQ(titles()[0], "A");
    EXPECT_EQ(titles()[2], "C");
}

TEST_F(PopUpButtonTest, ScreenshotsClosedAndOpen)
{
    button->setSelectedItemObject(mov);
    button->show();
    support::writeScreenshot(*button, "closed");
    button->showPopup();
    support::EventLoop::processPending();
    auto* popup = button->view()->window();
    ASSERT_TRUE(popup->isVisible());
    support::writeScreenshot(*popup, "open");
    button->hidePopup();
}

TEST_F(PopUpButtonTest, TheListOfANarrowButtonFitsItsItemsWithTheirMark)
{
    button->resize(button->sizeHint());
    button->show();
    button->showPopup();
    support::EventLoop::processPending();
    auto* list = button->view();
    ASSERT_TRUE(list->window()->isVisible());
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
    support::writeScreenshot(*list->window(), "narrow");
    button->hidePopup();
}

}}
}
