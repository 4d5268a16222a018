#include "Tavro/UI/View/Document/View.Document.Preference.Model.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Track.hpp"
#include "Sturdel/Stored.hpp"
#include "Tavro/Application/Preferences.Export.hpp"
#include "Tavro/Application/Preferences.hpp"

#include <limits>

namespace tavro {

namespace {

using Export = persist::document::Configuration::Export;

// The GIF's −1 repeats forever, which the controls show as +∞.
std::optional<double> storedRepeatCount(const std::optional<media::Configuration::GIF>& gif)
{
    if (!gif)
        return std::nullopt;
    return gif->repeatCount == -1 ? std::numeric_limits<double>::infinity() : static_cast<double>(gif->repeatCount);
}

template<class Value>
std::shared_ptr<sturdel::Mutable<std::optional<Value>>> plain(std::optional<Value> value)
{
    return sturdel::Stored<std::optional<Value>>::make(std::move(value));
}

}

DocumentPreferenceViewModel::SourceInfo DocumentPreferenceViewModel::SourceInfo::make(double duration, double frameRate, double timeScale,
    studio::Size size)
{
    return SourceInfo { duration, frameRate, timeScale, size };
}

DocumentPreferenceViewModel::SourceInfo DocumentPreferenceViewModel::SourceInfo::make(const studio::Composition& composition)
{
    auto const tracks = composition.tracks();
    auto const timeScale = tracks.empty() ? 1.0 : tracks.front()->transform().time().scale;
    return make(composition.time().duration, composition.frameRate(), timeScale, composition.size());
}

std::shared_ptr<DocumentPreferenceViewModel> DocumentPreferenceViewModel::make(std::optional<SourceInfo> sourceInfo,
    std::optional<double> frameRate, std::optional<double> speedMultiplier, std::optional<Export> configuration)
{
    auto size = configuration ? configuration->size : std::nullopt;
    auto gif = configuration ? configuration->gif : std::nullopt;
    return std::shared_ptr<DocumentPreferenceViewModel>(
        new DocumentPreferenceViewModel(sourceInfo, frameRate, speedMultiplier, std::move(size), std::move(gif)));
}

// The defaults are the preferences' declared ones, read here once.
DocumentPreferenceViewModel::DocumentPreferenceViewModel(std::optional<SourceInfo> sourceInfo, std::optional<double> frameRate,
    std::optional<double> speedMultiplier, std::optional<persist::Setting::Resize> size, const std::optional<media::Configuration::GIF>& gif)
    : sourceInfo(sourceInfo)
    , frameRate(sturdel::MutableDefaulting<double>::make(frameRate, Preferences::exportGroup().frameRate->defaultValue()))
    , speedMultiplier(sturdel::MutableDefaulting<double>::make(speedMultiplier, Preferences::exportGroup().speedMultiplier->defaultValue()))
    , repeatCount(sturdel::MutableDefaulting<double>::make(storedRepeatCount(gif), Preferences::exportGroup().repeatCount->defaultValue()))
    , repeatPause(sturdel::MutableDefaulting<double>::make(gif ? std::optional(gif->repeatPause) : std::nullopt,
          Preferences::exportGroup().repeatPause->defaultValue()))
    , resize(plain(std::move(size)))
    , palette(sturdel::MutableDefaulting<media::Configuration::Palette>::make(gif ? std::optional(gif->palette) : std::nullopt,
          Preferences::exportGroup().palette->defaultValue()))
    , dither(plain(std::optional(gif ? persist::Setting::Dither { gif->dither, gif->bayerScale } : persist::Setting::Dither {})))
{
}

void DocumentPreferenceViewModel::restore()
{
    auto const& preferences = Preferences::exportGroup();
    frameRate->set(preferences.frameRate->get());
    speedMultiplier->set(preferences.speedMultiplier->get());
    repeatCount->set(preferences.repeatCount->get());
    repeatPause->set(preferences.repeatPause->get());
    resize->set(preferences.size->get());
    palette->set(preferences.palette->get());
    dither->set(preferences.dither->get());
}

}
