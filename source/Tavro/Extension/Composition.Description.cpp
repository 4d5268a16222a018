#include "Tavro/Extension/Composition.Description.hpp"

#include "Studio/Studio/Composition.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/Track.hpp"

#include <charconv>
#include <cmath>

namespace tavro {

std::string describeNumber(double value)
{
    double const rounded = std::isfinite(value) ? std::round(value * 100000) / 100000 : value;
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
    std::string text(buffer, result.ptr);
    if (std::isfinite(rounded) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

namespace {

std::string span(double start, double end)
{
    return describeNumber(start) + ":" + describeNumber(end);
}

}

std::string describe(const studio::Composition& composition)
{
    auto const size = composition.size();
    auto const tracks = composition.tracks();
    auto const storylines = composition.storylines();

    std::string text = "Composition(size: <w:" + describeNumber(size.width) + " h:" + describeNumber(size.height) + ">, ";
    text += "fps: " + describeNumber(composition.frameRate()) + ", ";
    text += "duration: " + describeNumber(composition.time().duration) + ", ";
    text += "tracks: " + std::to_string(tracks.size()) + " [";
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        auto const time = tracks[index]->time();
        text += (index ? ", " : "") + span(time.start(), time.end());
    }
    text += "], storylines: " + std::to_string(storylines.size()) + "  [";
    for (std::size_t index = 0; index < storylines.size(); ++index) {
        auto const time = storylines[index]->time();
        text += (index ? ", " : "") + span(time.start(), time.end());
    }
    return text + "])";
}

}
