#include "Tavro/UI/View/Preference/View.Preference.Export.hpp"

#include "Internal/Preference.Clearable.hpp"
#include "Internal/Preferences.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/UI/View/Preference/View.Preference.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.ExportRows.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

namespace tavro {

namespace {

std::shared_ptr<QObject> makeExportPane()
{
    auto controller = platform::ui::ViewController::make<ExportPreferenceViewController>();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 20, 20, 20);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    auto const rows = settingRows::exportRows(view, grid, line);
    settingRows::connectExportOutlets(*controller, rows);
    column->addStretch();
    column->addLayout(settingRows::paneButtons(controller).row);
    controller->setView(view);
    return controller;
}

}

std::shared_ptr<ExportPreferenceViewModel> ExportPreferenceViewModel::make()
{
    return std::shared_ptr<ExportPreferenceViewModel>(new ExportPreferenceViewModel);
}

ExportPreferenceViewModel::ExportPreferenceViewModel()
    : frameRate(Preferences::exportGroup().frameRate)
    , speedMultiplier(Preferences::exportGroup().speedMultiplier)
    , repeatCount(Preferences::exportGroup().repeatCount)
    , repeatPause(Preferences::exportGroup().repeatPause)
    , size(Preferences::exportGroup().size)
    , palette(Preferences::exportGroup().palette)
    , dither(Preferences::exportGroup().dither)
{
}

void ExportPreferenceViewModel::restore()
{
    using internal::Clearable;
    auto const& group = Preferences::exportGroup();
    // The dither composite stores "none" (dithering off) for none, and so does its
    // algorithm's key: both keys are removed instead, so the default dither comes back.
    auto removing = [](std::string key) { return Clearable::make([key] { internal::Preferences::current().setValue(std::nullopt, key); }); };
    const std::vector<std::shared_ptr<Clearable>> clearables {
        Clearable::of(frameRate),
        Clearable::of(speedMultiplier),
        Clearable::of(repeatCount),
        Clearable::of(repeatPause),
        Clearable::make([value = size] { value->set(std::nullopt); }),
        Clearable::of(palette),
        removing(group.ditherAlgorithm->key()),
        Clearable::of(group.ditherBayerScale),
    };
    for (const auto& clearable : clearables)
        clearable->clear()();
}

void ExportPreferenceViewController::viewDidLoad()
{
    PreferenceViewController::viewDidLoad();
    if (isWrapped(*this))
        return;
    setModel(ExportPreferenceViewModel::make());
}

platform::reactive::DisposablePtr ExportPreferenceViewController::bind(const std::shared_ptr<ExportPreferenceViewModel>& model)
{
    auto bindings = settingRows::bindExportSettings(*this, *model, model->size);
    // The dither composite tells only of its own writes: a change of either key made
    // around it (a restore) reaches the control here.
    auto const& group = Preferences::exportGroup();
    auto follow = [control = QPointer<DitherSetting>(&ditherSetting.need()), dither = model->dither](const auto&) {
        if (control)
            control->setValue(dither->get());
    };
    bindings->add(group.ditherAlgorithm->observe(follow));
    bindings->add(group.ditherBayerScale->observe(follow));
    return platform::reactive::ActionDisposable::make([bindings] { bindings->dispose(); });
}

void ExportPreferenceViewController::prepare(const platform::ui::StoryboardSegue& segue, QObject* sender)
{
    PreferenceViewController::prepare(segue, sender);
    preparePaneHelp(segue, { Markdown::Case::preferenceExport, Markdown::Case::preferenceTips });
}

void addExportPreferenceScene(platform::ui::Storyboard& storyboard)
{
    storyboard.addScene("ExportPreferenceViewController", [](platform::ui::Storyboard&) { return makeExportPane(); }, { paneHelpSegue() });
}

}
