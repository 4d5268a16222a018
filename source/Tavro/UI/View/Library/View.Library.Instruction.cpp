#include "Tavro/UI/View/Library/View.Library.Instruction.hpp"

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/Disposable.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace tavro {

namespace {

// A shortcut's name as the preferences hold it now.
template<class Preference>
QString shortcutText(const Preference& preference)
{
    auto hotkey = preference->get();
    return hotkey && !hotkey->isNone() ? QString::fromStdString(hotkey->description()) : QStringLiteral("no shortcut set");
}

QLabel* line(const QString& text, QVBoxLayout* column, QWidget* parent, qreal scale = 1.0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    column->addWidget(label);
    return label;
}

// The line naming the two shortcuts, as the preferences hold them now.
QString shortcutsText()
{
    const auto& hotkeys = Preferences::hotkey();
    return QStringLiteral("Record an area with %1, or a window with %2.")
        .arg(shortcutText(hotkeys.toggleAreaSelection), shortcutText(hotkeys.toggleWindowSelection));
}

// Keeps the shortcuts line in step with the preferences: at every show, and at every
// change while it is shown (the library window may stay open beside the preferences).
class ShortcutsLine : public QObject {
public:
    explicit ShortcutsLine(QLabel* label)
        : QObject(label)
        , m_label(label)
    {
        label->installEventFilter(this);
        const auto& hotkeys = Preferences::hotkey();
        for (const auto* preference : { &hotkeys.toggleAreaSelection, &hotkeys.toggleWindowSelection }) {
            QPointer<ShortcutsLine> self(this);
            // Preferences are written on any thread; the label changes on the main one.
            if (auto subscription = (*preference)->observe([self](const auto&) {
                    platform::foundation::MainQueue::async([self] {
                        if (self)
                            self->refresh();
                    });
                }))
                m_subscriptions.push_back(std::move(subscription));
        }
    }

    ~ShortcutsLine() override
    {
        for (const auto& subscription : m_subscriptions)
            subscription->dispose();
    }

    void refresh()
    {
        if (m_label)
            m_label->setText(shortcutsText());
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            refresh();
        return false;
    }

private:
    QPointer<QLabel> m_label;
    std::vector<std::shared_ptr<sturdel::Disposable>> m_subscriptions;
};

std::shared_ptr<QObject> makeInstruction()
{
    auto controller = platform::ui::ViewController::make<LibraryInstructionViewController>();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("libraryInstruction"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    line(QStringLiteral("Your recordings appear here"), column, view, 1.3, true);
    auto* shortcuts = line(shortcutsText(), column, view);
    shortcuts->setObjectName(QStringLiteral("libraryInstructionShortcuts"));
    new ShortcutsLine(shortcuts);
    line(QStringLiteral("To add pictures or movies you already have, drag them onto the import panel (the Import button above "
                        "opens it), or click the panel to choose them."),
        column, view, 0.9);
    column->addStretch(2);
    controller->setView(view);
    return controller;
}

}

void addLibraryInstructionScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("LibraryInstructionViewController"), [](platform::ui::Storyboard&) { return makeInstruction(); });
}

}
