#include "Tavro/UI/View/Preference/View.Preference.Shortcut.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Label.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Shortcut.hpp"

#include <QGridLayout>
#include <QVBoxLayout>

#include <vector>

namespace tavro {

namespace {

std::shared_ptr<QObject> makeShortcutPane()
{
    auto controller = platform::ui::ViewController::make<ShortcutPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    column->addLayout(grid);
    int line = 0;
    auto row = [&](const QString& caption, platform::ui::Outlet<ShortcutSetting>& outlet) {
        auto* recorder = new ShortcutSetting;
        recorder->setMinimumWidth(200);
        auto* label = settingRows::captionFor(caption, recorder);
        grid->addWidget(label, line, 0, settingRows::captionAlignment);
        grid->addWidget(recorder, line++, 1);
        recorder->labelOutlet.connect(label);
        outlet.connect(recorder);
    };
    row(QObject::tr("Record an area:"), controller->toggleAreaSelectionSetting);
    row(QObject::tr("Record a window:"), controller->toggleWindowSelectionSetting);
    row(QObject::tr("Stop recording:"), controller->stopRecordingSetting);
    grid->setColumnStretch(1, 1);
    column->addStretch();
    column->addLayout(settingRows::paneButtons(controller).row);
    controller->setView(view);
    return controller;
}

}

ShortcutPreferenceViewModel::ShortcutPreferenceViewModel()
    : toggleAreaSelection(Shortcut::toggleAreaSelection())
    , toggleWindowSelection(Shortcut::toggleWindowSelection())
    , stopRecording(Shortcut::stopRecording())
{
}

void ShortcutPreferenceViewModel::restore()
{
    using internal::Clearable;
    std::vector<std::shared_ptr<Clearable>> clearables;
    for (const auto& shortcut : { toggleAreaSelection, toggleWindowSelection, stopRecording })
        clearables.push_back(Clearable::make([preference = shortcut->value()] { preference->set(std::nullopt); }));
    for (const auto& clearable : clearables)
        clearable->clear()();
}

void ShortcutPreferenceViewController::viewDidLoad()
{
    PreferenceViewController::viewDidLoad();
    if (isWrapped(*this))
        return;
    setModel(std::shared_ptr<ShortcutPreferenceViewModel>(new ShortcutPreferenceViewModel));
}

platform::reactive::DisposablePtr ShortcutPreferenceViewController::bind(const std::shared_ptr<ShortcutPreferenceViewModel>& model)
{
    toggleAreaSelectionSetting->setShortcut(model->toggleAreaSelection);
    toggleWindowSelectionSetting->setShortcut(model->toggleWindowSelection);
    stopRecordingSetting->setShortcut(model->stopRecording);
    auto bindings = sturdel::CompositeDisposable::make({});
    return platform::reactive::ActionDisposable::make([bindings] { bindings->dispose(); });
}

void ShortcutPreferenceViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    PreferenceViewController::prepare(segue, sender);
    preparePaneHelp(segue, { Markdown::Case::preferenceShortcut, Markdown::Case::preferenceTips });
}

void addShortcutPreferenceScene(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ShortcutPreferenceViewController", [](platform::ui::Storyboard&) { return makeShortcutPane(); }, { paneHelpSegue() });
}

}
