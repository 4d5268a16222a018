#include "Tavro/UI/View/Library/View.Library.Instruction.hpp"

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace tavro {

namespace {

// A shortcut's name as the preferences hold it when the scene is built.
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

std::shared_ptr<QObject> makeInstruction()
{
    auto controller = platform::ui::ViewController::make<LibraryInstructionViewController>();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("libraryInstruction"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 56, 24, 40);
    column->setSpacing(10);
    column->addStretch(1);
    line(QStringLiteral("Your recordings appear here"), column, view, 1.3, true);
    const auto& hotkeys = Preferences::hotkey();
    line(QStringLiteral("Record an area with %1, or a window with %2.").arg(shortcutText(hotkeys.toggleAreaSelection), shortcutText(hotkeys.toggleWindowSelection)),
        column, view);
    line(QStringLiteral("To add pictures or movies you already have, open the import panel and drop the files on it."), column, view, 0.9);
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
