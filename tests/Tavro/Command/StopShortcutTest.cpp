#include "Tavro/Command/CommandTestSupport.hpp"

#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Platform/Display/HotkeyService.hpp"
#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/Application/Preferences.hpp"

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using State = vistrel::ScreenRecordingSession::State;

// The stop shortcut over the default session manager, with the fake hotkey service.
class ShortcutStop : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        harkline::ShortcutCenter::setDefaultInstance(center);
        manager = vistrel::ScreenRecordingSessionManager::defaultInstance();
        recordingEnvironment->sessions = manager;
    }
    void TearDown() override
    {
        CommandFixture::TearDown();
        harkline::ShortcutCenter::setDefaultInstance(nullptr);
    }
    // The lines since the last call that name the stop command.
    std::vector<std::string> stopLines()
    {
        std::vector<std::string> found;
        for (const auto& line : logLines()) {
            if (line.find("StopRecordingSessionCommand") == std::string::npos)
                continue;
            auto text = line.substr(line.find("] ") + 2);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            found.push_back(text);
        }
        log.emplace();
        return found;
    }

    std::shared_ptr<platform::display::FakeHotkeyService> service = platform::display::FakeHotkeyService::make();
    std::shared_ptr<harkline::ShortcutCenter> center = harkline::ShortcutCenter::make(service);
};

// Held only while a recording runs, so the rest of the time the keys reach other programs.
TEST_F(ShortcutStop, IsRegisteredExactlyWhileARecordingRuns)
{
    startShortcutCenter(center, recordingEnvironment);
    const auto hotkey = *Preferences::hotkey().stopRecording->get();
    const auto keyCode = hotkey.key.rawValue;
    const auto modifiers = hotkey.modifier.rawValue;
    EXPECT_TRUE(stopLines().empty());
    EXPECT_FALSE(service->isRegistered(keyCode, modifiers));

    auto recording = sessionIn(State::recording);
    EXPECT_TRUE(service->isRegistered(keyCode, modifiers));
    EXPECT_EQ(stopLines(), std::vector<std::string> {"Enabling " + hotkey.description() + " shortcut associated with StopRecordingSessionCommand command."});

    // The press stops it, through the main queue.
    ASSERT_TRUE(service->press(keyCode, modifiers));
    ASSERT_TRUE(support::pumpUntil([&] { return recording->state() == State::finishing; }, std::chrono::seconds(60)));
    EXPECT_FALSE(service->isRegistered(keyCode, modifiers));
    EXPECT_EQ(stopLines(), (std::vector<std::string> {
                               "Pressed " + hotkey.description() + " hotkey associated with StopRecordingSessionCommand command.",
                               "Disabling " + hotkey.description() + " shortcut associated with StopRecordingSessionCommand command.",
                           }));
    rigs.back().writer->report(media::Writer::State::finished);
}

}}
}
