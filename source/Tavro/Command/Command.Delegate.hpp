#pragma once

#include "Sturdel/Error.hpp"
#include "Vistrel/Recording/Recording.Session.hpp"
#include "Vistrel/Selector/Selector.UI.hpp"
#include "Vistrel/Selector/Selector.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

// The one delegate of every recording session and of the shared selector: hands each
// session the selector it was made with in the mode of the latest start, builds the
// recorder that writes the selection as a ProRes 422 movie into the temporary folder
// when the countdown ends, and keeps the last area selection while its aspect is
// fixed. Main thread.
class Delegate final : public vistrel::ScreenRecordingSessionDelegate,
                       public vistrel::ScreenSelectorDelegate,
                       public std::enable_shared_from_this<Delegate> {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { unknownSelectionSize };
        static Error unknownSelectionSize(vistrel::ScreenSelection selection) { return Error(std::move(selection)); }

        Kind kind() const { return Kind::unknownSelectionSize; }
        const vistrel::ScreenSelection& selection() const { return m_selection; }
        std::string description() const override { return "The selection " + m_selection.description() + " has no size."; }
        std::string domain() const override { return "Tavro.Delegate.Error"; }
        std::int64_t code() const override { return 0; }

    private:
        explicit Error(vistrel::ScreenSelection selection) : m_selection(std::move(selection)) { }
        vistrel::ScreenSelection m_selection;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The one selector every session gets; none while the application quits.
    using SelectorSource = std::function<std::shared_ptr<vistrel::ScreenSelector>()>;

    Delegate(std::optional<vistrel::ScreenSelection::Mode> mode, SelectorSource selector)
        : m_mode(mode)
        , m_selector(std::move(selector))
    {
    }

    std::optional<vistrel::ScreenSelection::Mode> mode() const { return m_mode; }
    void setMode(std::optional<vistrel::ScreenSelection::Mode> mode) { m_mode = mode; }

    std::shared_ptr<vistrel::ScreenSelector> selectorFor(vistrel::ScreenRecordingSession& session) override;
    std::shared_ptr<media::Recorder> recorderFor(vistrel::ScreenRecordingSession& session, const vistrel::ScreenSelection& selection) override;
    // The recorder of `selection`, not started; throws `Error`, the folder's or the
    // writer's error.
    std::shared_ptr<media::Recorder> recorder(const vistrel::ScreenSelection& selection);

    void screenSelectorStoreSelection(vistrel::ScreenSelector& selector, std::optional<vistrel::ScreenSelection> selection,
        std::optional<vistrel::ScreenSelection::Mode> mode) override;
    std::optional<vistrel::ScreenSelection> screenSelectorRestoreSelection(vistrel::ScreenSelector& selector,
        std::optional<vistrel::ScreenSelection::Mode> mode) override;

    // When recorders are built (tests fix it); none is the system clock.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    std::optional<vistrel::ScreenSelection::Mode> m_mode;
    SelectorSource m_selector;
    Clock m_clock;
};

// The selector's windows: a shield and the toolset, each a scene of "selector".
class ScreenSelectorUIManagerFactory final : public vistrel::ScreenSelectorUIManagerFactory {
public:
    std::shared_ptr<vistrel::ScreenSelectorShieldUI> constructShield() override;
    std::shared_ptr<vistrel::ScreenSelectorToolsetUI> constructToolset() override;
};

// The application's one selector, made on first use with a UI manager over the
// factory above; lives for the run. Main thread.
std::shared_ptr<vistrel::ScreenSelector> defaultScreenSelector();

// A new file "<stem>.mov" in `folder`, made exclusively; " 2", " 3" … are added to the
// stem while the name is taken. Throws the system's error when none can be made.
std::filesystem::path makeMovieFile(const std::filesystem::path& folder, const std::string& stem);

}
