#pragma once

#include "Platform/UI/Image.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

// The application's own pictures, named only through these cases: each case's raw
// value is the asset's name, case-sensitive. `construct` looks the asset up anew on
// every call and stops the program when it is missing (a packaging fault). No state;
// main thread, except that the export tasks load the watermark on their own.
namespace tavro {

struct Image {
    struct Icon {
        enum class Library { trash };
        enum class Editor { play, pause };
        enum class Selection { record, stop, lockOpen, lockClosed };
        enum class StatusBar { pelko, stop };
    };

    // The export watermark, and the product logo nested in it.
    class UI {
    public:
        enum class Case { watermark };
        enum class Logo { tavro };

        static const UI watermark;

        constexpr explicit UI(Case value) : m_case(value) { }
        constexpr Case value() const { return m_case; }
        friend constexpr bool operator==(UI, UI) = default;

    private:
        Case m_case;
    };
};

inline constexpr Image::UI Image::UI::watermark { Image::UI::Case::watermark };

// The cases of each name enumeration with their asset names, in case order.
template<typename Case>
struct ImageAssetNames;

#define TAVRO_IMAGE_NAMES(Type, ...)                                                  \
    template<>                                                                        \
    struct ImageAssetNames<Type> {                                                    \
        static constexpr std::array table { __VA_ARGS__ };                            \
    };

TAVRO_IMAGE_NAMES(Image::Icon::Library, std::pair { Image::Icon::Library::trash, std::string_view("Icon.Library.Trash") })
TAVRO_IMAGE_NAMES(Image::Icon::Editor,
    std::pair { Image::Icon::Editor::play, std::string_view("Icon.Editor.Play") },
    std::pair { Image::Icon::Editor::pause, std::string_view("Icon.Editor.Pause") })
TAVRO_IMAGE_NAMES(Image::Icon::Selection,
    std::pair { Image::Icon::Selection::record, std::string_view("Icon.Selection.Record") },
    std::pair { Image::Icon::Selection::stop, std::string_view("Icon.Selection.Stop") },
    std::pair { Image::Icon::Selection::lockOpen, std::string_view("Icon.Selection.Lock.Open") },
    std::pair { Image::Icon::Selection::lockClosed, std::string_view("Icon.Selection.Lock.Closed") })
TAVRO_IMAGE_NAMES(Image::Icon::StatusBar,
    std::pair { Image::Icon::StatusBar::pelko, std::string_view("Icon.StatusBar.Tavro") },
    std::pair { Image::Icon::StatusBar::stop, std::string_view("Icon.StatusBar.Stop") })
TAVRO_IMAGE_NAMES(Image::UI, std::pair { Image::UI::watermark, std::string_view("UI.Watermark") })
TAVRO_IMAGE_NAMES(Image::UI::Logo, std::pair { Image::UI::Logo::tavro, std::string_view("UI.Logo.Tavro") })

#undef TAVRO_IMAGE_NAMES

template<typename Case>
concept ImageAccessory = requires { ImageAssetNames<Case>::table; };

template<ImageAccessory Case>
constexpr std::string_view rawValue(Case value)
{
    for (auto const& [known, name] : ImageAssetNames<Case>::table) {
        if (known == value)
            return name;
    }
    return {};
}

// Exact and case-sensitive; none for any other text.
template<ImageAccessory Case>
constexpr std::optional<Case> fromRawValue(std::string_view name)
{
    for (auto const& [known, knownName] : ImageAssetNames<Case>::table) {
        if (knownName == name)
            return known;
    }
    return std::nullopt;
}

// Every case in the enumeration's order.
template<ImageAccessory Case>
constexpr auto allCases()
{
    std::array<Case, ImageAssetNames<Case>::table.size()> cases {};
    std::size_t index = 0;
    for (auto const& entry : ImageAssetNames<Case>::table)
        cases[index++] = entry.first;
    return cases;
}

namespace detail {
platform::ui::Image constructImage(std::string_view name, std::optional<bool> isTemplate);
}

// The asset of `value` from the current resource root; the template flag is set only
// when given, else the asset's own. A missing asset stops the program with
// "Image asset <name> is missing.".
template<ImageAccessory Case>
platform::ui::Image construct(Case value, std::optional<bool> isTemplate = std::nullopt)
{
    return detail::constructImage(rawValue(value), isTemplate);
}

}

template<>
struct std::hash<tavro::Image::UI> {
    std::size_t operator()(tavro::Image::UI value) const noexcept { return std::hash<int>()(int(value.value())); }
};
