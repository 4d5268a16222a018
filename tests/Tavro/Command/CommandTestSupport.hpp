#pragma once

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/Environment.hpp"
#include "Support/LogCollector.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/Accessory/Factory.hpp"
#include "Tavro/Command/Command.Delegate.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"
#include "Tavro/Command/Command.ScreenRecordingSession.hpp"
#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test {

// The selector fixture of the session tests (two fake screens, test windows, a test
// recorder), with fresh user defaults and temporary folder of the test's own, and a
// recording environment of its own: a fresh session manager, a session delegate over
// the fixture's selector, and the checks answered by the test and noted in the order
// they are asked.
class CommandFixture : public vistrel::test::SelectorSessionTest {
protected:
    CommandFixture() { support::WidgetApplication::application(); }

    void SetUp() override
    {
        vistrel::test::SelectorSessionTest::SetUp();
        registerStoryboards();
        remember("XDG_CONFIG_HOME", config.path());
        remember("XDG_CACHE_HOME", cache.path());
        previousStore = internal::Preferences::shared();
        internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make(std::string(config.path()) + "/defaults.plist")));
        log.emplace();
        manager = vistrel::ScreenRecordingSessionManager::make();
        recordingEnvironment = std::make_shared<RecordingEnvironment>();
        recordingEnvironment->sessions = manager;
        recordingEnvironment->delegate = std::make_shared<Delegate>(std::nullopt, [this] { return selector; });
        recordingEnvironment->canOutput = [this](bool) {
            asked.push_back("output");
            return canOutput;
        };
        recordingEnvironment->permissions = permissions();
    }

    // The permissions as the test answers them, each question noted.
    Permissions permissions()
    {
        return {
            [this] {
                asked.push_back("capture");
                return canCapture;
            },
            [this] {
                asked.push_back("control");
                return canControl;
            },
            [] { return std::int64_t(0); },
        };
    }

    void TearDown() override
    {
        for (const auto& made : manager->sessions())
            made->cancel();
        recordingEnvironment.reset();
        log.reset();
        internal::Preferences::setShared(previousStore);
        environment.restore();
        vistrel::test::SelectorSessionTest::TearDown();
    }

    // A session of the manager's in the given state, made as the application would
    // but with the fixture's delegate and virtual time.
    std::shared_ptr<vistrel::ScreenRecordingSession> sessionIn(vistrel::ScreenRecordingSession::State state)
    {
        using State = vistrel::ScreenRecordingSession::State;
        freshRig();
        auto made = vistrel::ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
        manager->add(made);
        made->select();
        if (state == State::selecting)
            return made;
        selector->select(petrin::Rect::make(100, 100, 400, 300), vistrel::Screen::screens()[0]);
        if (state == State::counting)
            made->setRecordingCountdown(3);
        made->record();
        if (state == State::finishing)
            made->stop();
        return made;
    }

    // A recorder of its own for the next session the fixture's delegate serves (a
    // recorder records once).
    vistrel::test::RecorderRig& freshRig()
    {
        rigs.emplace_back();
        delegate->recorder = rigs.back().recorder;
        return rigs.back();
    }

    std::vector<std::string> logLines() const { return log->collector->lines(); }

    bool canOutput = true;
    bool canCapture = true;
    bool canControl = true;
    std::vector<std::string> asked;
    std::deque<vistrel::test::RecorderRig> rigs;
    std::shared_ptr<vistrel::ScreenRecordingSessionManager> manager;
    std::shared_ptr<RecordingEnvironment> recordingEnvironment;
    support::TemporaryDirectory config;
    support::TemporaryDirectory cache;
    std::optional<support::DefaultLogScope> log;

private:
    void remember(const std::string& name, const std::string& value)
    {
        environment.set(name, value);
    }

    std::shared_ptr<internal::Preferences> previousStore;
    support::EnvironmentChanges environment;
};

}
