#include "Tavro/UI/View/Tooltip/View.Tooltip.Tips.hpp"

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Workspace.hpp"
#include "Shared/Links.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

namespace tavro {

namespace {

std::atomic<bool> selectionTipDidShow { false };
std::atomic<bool> recordingTipDidShow { false };

// The hotkey's name in the label colour, or "Empty" in the tertiary one.
void showHotkey(QWidget* field, const std::shared_ptr<internal::Preference<harkline::KeyboardHotkey>>& preference)
{
    auto* text = qobject_cast<NonVibrantTextField*>(field);
    if (!text)
        return;
    auto hotkey = preference->get();
    auto appearance = platform::ui::effectiveAppearance(text);
    if (hotkey && !hotkey->isNone()) {
        text->setText(QString::fromStdString(hotkey->description()));
        text->setTextColor(platform::ui::systemColor(platform::ui::SystemColor::label, appearance));
    } else {
        text->setText(QStringLiteral("Empty"));
        text->setTextColor(platform::ui::systemColor(platform::ui::SystemColor::tertiaryLabel, appearance));
    }
}

bool isOn(const platform::ui::Outlet<QCheckBox>& box)
{
    return box && box.get()->checkState() == Qt::Checked;
}

}

std::optional<QUrl> ClipboardTooltipViewController::detailsURL()
{
    return shared::Links::documentation();
}

void ClipboardTooltipViewController::handleDetailsButtonAction(QObject* sender)
{
    if (auto url = detailsURL())
        platform::ui::Workspace::shared().open(*url);
    close(sender);
}

void ClipboardTooltipViewController::viewWillDisappear()
{
    TooltipViewController::viewWillDisappear();
    Preferences::ui().disableCopyToPasteboardTip->set(!isOn(dontShowCheckbox));
}

bool SelectionShortcutTooltipViewController::didShow()
{
    return selectionTipDidShow.load();
}

void SelectionShortcutTooltipViewController::setDidShowForTesting(bool didShow)
{
    selectionTipDidShow = didShow;
}

void SelectionShortcutTooltipViewController::viewWillAppear()
{
    TooltipViewController::viewWillAppear();
    showHotkey(selectAreaHotkeyTextField.get(), Preferences::hotkey().toggleAreaSelection);
    showHotkey(selectWindowHotkeyTextField.get(), Preferences::hotkey().toggleWindowSelection);
}

void SelectionShortcutTooltipViewController::viewDidAppear()
{
    TooltipViewController::viewDidAppear();
    selectionTipDidShow = true;
}

void SelectionShortcutTooltipViewController::viewWillDisappear()
{
    TooltipViewController::viewWillDisappear();
    Preferences::ui().disableSelectionShortcutTip->set(isOn(dontShowCheckbox));
}

bool RecordingShortcutTooltipViewController::didShow()
{
    return recordingTipDidShow.load();
}

void RecordingShortcutTooltipViewController::setDidShowForTesting(bool didShow)
{
    recordingTipDidShow = didShow;
}

void RecordingShortcutTooltipViewController::viewWillAppear()
{
    TooltipViewController::viewWillAppear();
    showHotkey(stopRecordingHotkeyTextField.get(), Preferences::hotkey().stopRecording);
}

void RecordingShortcutTooltipViewController::viewDidAppear()
{
    TooltipViewController::viewDidAppear();
    recordingTipDidShow = true;
}

void RecordingShortcutTooltipViewController::viewWillDisappear()
{
    TooltipViewController::viewWillDisappear();
    Preferences::ui().disableRecordingShortcutTip->set(isOn(dontShowCheckbox));
}

namespace {

NonVibrantTextField* text(const QString& content, QWidget* parent)
{
    auto* label = new NonVibrantTextField(parent);
    label->setText(content);
    label->setWordWrap(true);
    return label;
}

// One shortcut line: what it does, then the hotkey's field.
NonVibrantTextField* hotkeyRow(const QString& caption, QVBoxLayout* column, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(text(caption, parent), 1);
    auto* field = new NonVibrantTextField(parent);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(field);
    column->addLayout(row);
    return field;
}

QWidget* tipView(QVBoxLayout*& column)
{
    auto* view = new QWidget;
    column = new QVBoxLayout(view);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    view->setMinimumWidth(260);
    return view;
}

std::shared_ptr<QObject> makeClipboardTip()
{
    auto tip = platform::ui::ViewController::make<ClipboardTooltipViewController>();
    QVBoxLayout* column = nullptr;
    auto* view = tipView(column);
    // The copy button puts the exported file on the clipboard, not a link to it.
    column->addWidget(text(QStringLiteral("The exported file is on the clipboard. Paste it into a folder, a chat or a mail."), view));
    auto* row = new QHBoxLayout;
    auto* box = new QCheckBox(QStringLiteral("Show this tip again"), view);
    box->setChecked(true);
    auto* details = new QPushButton(QStringLiteral("Details…"), view);
    row->addWidget(box, 1);
    row->addWidget(details);
    details->setVisible(ClipboardTooltipViewController::detailsURL().has_value());
    column->addLayout(row);
    tip->dontShowCheckbox.connect(box);
    tip->firstResponder.connect(box);
    QObject::connect(details, &QPushButton::clicked, tip.get(), [raw = tip.get(), details] { raw->handleDetailsButtonAction(details); });
    tip->setView(view);
    return tip;
}

template<class Tip>
std::shared_ptr<Tip> shortcutTip(const QString& explanation, QVBoxLayout*& column, QWidget*& view)
{
    auto tip = platform::ui::ViewController::make<Tip>();
    view = tipView(column);
    column->addWidget(text(explanation, view));
    return tip;
}

QCheckBox* dontShowBox(QVBoxLayout* column, QWidget* view)
{
    auto* box = new QCheckBox(QStringLiteral("Don't show this again"), view);
    column->addWidget(box);
    return box;
}

std::shared_ptr<QObject> makeSelectionShortcutTip()
{
    QVBoxLayout* column = nullptr;
    QWidget* view = nullptr;
    auto tip = shortcutTip<SelectionShortcutTooltipViewController>(QStringLiteral("Next time, start a selection from anywhere:"), column, view);
    tip->selectAreaHotkeyTextField.connect(hotkeyRow(QStringLiteral("Select an area"), column, view));
    tip->selectWindowHotkeyTextField.connect(hotkeyRow(QStringLiteral("Select a window"), column, view));
    auto* box = dontShowBox(column, view);
    tip->dontShowCheckbox.connect(box);
    tip->firstResponder.connect(box);
    tip->setView(view);
    return tip;
}

std::shared_ptr<QObject> makeRecordingShortcutTip()
{
    QVBoxLayout* column = nullptr;
    QWidget* view = nullptr;
    auto tip = shortcutTip<RecordingShortcutTooltipViewController>(QStringLiteral("Stop the recording from anywhere:"), column, view);
    tip->stopRecordingHotkeyTextField.connect(hotkeyRow(QStringLiteral("Stop recording"), column, view));
    auto* box = dontShowBox(column, view);
    tip->dontShowCheckbox.connect(box);
    tip->firstResponder.connect(box);
    tip->setView(view);
    return tip;
}

}

void registerTooltipScenes(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene(QStringLiteral("ClipboardTooltipViewController"), [](platform::ui::Storyboard&) { return makeClipboardTip(); });
    storyboard.addScene(QStringLiteral("SelectionShortcutTooltipViewController"), [](platform::ui::Storyboard&) { return makeSelectionShortcutTip(); });
    storyboard.addScene(QStringLiteral("RecordingShortcutTooltipViewController"), [](platform::ui::Storyboard&) { return makeRecordingShortcutTip(); });
}

}
