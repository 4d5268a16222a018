#pragma once

#include "Sturdel/CompositeDisposable.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Dither.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Numeric.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Palette.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Resize.hpp"
#include "Tavro/UI/View/Setting/View.Setting.Rows.hpp"

#include <limits>
#include <memory>

namespace tavro::settingRows {

// The seven export settings are edited in the editor's popover and in the preference
// pane; both controllers name their outlets alike and must refuse the same values.

// Connects `controller`'s seven export outlets to the rows `exportRows` built.
template<typename Controller>
void connectExportOutlets(Controller& controller, const ExportRows& rows)
{
    controller.frameRateSetting.connect(rows.frameRate);
    controller.speedMultiplierSetting.connect(rows.speedMultiplier);
    controller.repeatCountSetting.connect(rows.repeatCount);
    controller.repeatPauseSetting.connect(rows.repeatPause);
    controller.resizeSetting.connect(rows.controls.resize);
    controller.paletteSetting.connect(rows.controls.palette);
    controller.ditherSetting.connect(rows.controls.dither);
}

// Binds `controller`'s seven export settings to `model`'s values (its size value given
// apart, since the models name it differently), each with the bounds it is edited in.
template<typename Controller, typename Model, typename Resize>
std::shared_ptr<sturdel::CompositeDisposable> bindExportSettings(Controller& controller, const Model& model, const Resize& resize)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    return sturdel::CompositeDisposable::make({
        controller.frameRateSetting->bind(model.frameRate, 1.0),
        controller.speedMultiplierSetting->bind(model.speedMultiplier, 2, 0.1, 10.0),
        controller.repeatCountSetting->bind(model.repeatCount, 0.0, infinity),
        controller.repeatPauseSetting->bind(model.repeatPause, 0.0),
        controller.resizeSetting->bind(resize),
        controller.paletteSetting->bind(model.palette),
        controller.ditherSetting->bind(model.dither),
    });
}

}
