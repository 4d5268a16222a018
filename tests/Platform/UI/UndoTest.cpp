#include "Platform/UI/Application.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/WidgetApplication.hpp"

#include <QUndoStack>

#include <chrono>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;

// A command that changes one number, so undo and redo can be seen.
class SetValue : public QUndoCommand {
public:
    SetValue(int& value, int to, const QString& text) : QUndoCommand(text), m_value(value), m_from(value), m_to(to) { }
    void redo() override { m_value = m_to; }
    void undo() override { m_value = m_from; }

private:
    int& m_value;
    int m_from;
    int m_to;
};

struct DocumentDelegate : WindowDelegate {
    QUndoStack stack;
    QUndoStack* windowWillReturnUndoStack(Window&) override { return &stack; }
};

class WindowUndoTest : public support::WidgetTest { };

TEST_F(WindowUndoTest, AWindowLendsOneStackToTheWidgetsInside)
{
    auto window = Window::make(QRect(40, 40, 300, 200), styleMask::titled);
    auto* stack = window->undoStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(window->undoStack(), stack);
    auto* content = new QWidget;
    window->setContentView(content);
    auto* inner = new QWidget(content);
    EXPECT_EQ(undoStack(*inner), stack);
    EXPECT_EQ(undoStack(*window), stack);
    QWidget outside;
    QWidget outsideChild(&outside);
    EXPECT_EQ(undoStack(outside), nullptr);
    EXPECT_EQ(undoStack(outsideChild), nullptr);

    auto delegate = std::make_shared<DocumentDelegate>();
    window->setDelegate(delegate);
    EXPECT_EQ(window->undoStack(), &delegate->stack);
    EXPECT_EQ(undoStack(*inner), &delegate->stack);
    delegate.reset();
    EXPECT_EQ(window->undoStack(), stack);
}

TEST_F(WindowUndoTest, UndoAndRedoItemsFollowTheStack)
{
    auto window = Window::make(QRect(40, 40, 300, 200), styleMask::titled);
    MenuItem undo("Undo", "undo:");
    MenuItem redo("Redo", "redo:");
    MenuItem other("Close", "performClose:");
    EXPECT_EQ(window->validate(&undo), false);
    EXPECT_EQ(window->validate(&redo), false);
    EXPECT_EQ(undo.text(), "Undo");
    EXPECT_EQ(redo.text(), "Redo");
    EXPECT_EQ(window->validate(&other), std::nullopt);
    EXPECT_EQ(other.text(), "Close");

    int value = 0;
    window->undoStack()->push(new SetValue(value, 1, "Trim"));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(window->validate(&undo), true);
    EXPECT_EQ(undo.text(), "Undo Trim");
    EXPECT_EQ(window->validate(&redo), false);
    EXPECT_EQ(redo.text(), "Redo");

    window->undoStack()->undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(window->validate(&undo), false);
    EXPECT_EQ(undo.text(), "Undo");
    EXPECT_EQ(window->validate(&redo), true);
    EXPECT_EQ(redo.text(), "Redo Trim");

    window->undoStack()->redo();
    window->undoStack()->push(new SetValue(value, 2, ""));
    EXPECT_EQ(window->validate(&undo), true);
    EXPECT_EQ(undo.text(), "Undo");
}

TEST_F(WindowUndoTest, TheKeyWindowAnswersUndoAndRedoThroughTheResponderChain)
{
    auto window = Window::make(QRect(40, 40, 300, 200), styleMask::titled);
    window->setContentView(new QWidget);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(support::pumpUntil([&] { return window->isKeyWindow(); }, 60s));
    int value = 0;
    window->undoStack()->push(new SetValue(value, 7, "Trim"));

    MenuItem item("Undo", "undo:");
    item.validate();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.text(), "Undo Trim");
    EXPECT_TRUE(Application::shared().sendAction("undo:", nullptr, &item));
    EXPECT_EQ(value, 0);
    item.validate();
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(Application::shared().sendAction("redo:", nullptr, nullptr));
    EXPECT_EQ(value, 7);
}

}}
}
