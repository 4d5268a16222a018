#include "Tavro/Command/CommandTestSupport.hpp"

#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Media/Attributes.hpp"
#include "Shared/AppURL.hpp"
#include "Tavro/Application/Preferences.Selector.ScreenSelection.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using Mode = vistrel::ScreenSelection::Mode;
using Capture = vistrel::ScreenCaptor::Capture;

class SessionDelegate : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        for (auto* preference : {&Preferences::capture().cursor, &Preferences::capture().mouseInteractions,
                 &Preferences::capture().keyboardInteractions, &Preferences::capture().desktopBackground, &Preferences::capture().windowShadow})
            (*preference)->set(false);
    }
    vistrel::ScreenSelection area(double w = 400, double h = 300)
    {
        return vistrel::ScreenSelection::withLocal(petrin::Rect::make(100, 100, w, h), vistrel::Screen::screens()[0]);
    }
    std::vector<std::filesystem::path> movies() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(shared::AppURL::temporary()))
            found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The lines written, each an info line ending in its text.
    ::testing::AssertionResult logged(const std::vector<std::string>& texts) const
    {
        auto lines = logLines();
        if (lines.size() != texts.size())
            return ::testing::AssertionFailure() << lines.size() << " lines";
        for (std::size_t index = 0; index < texts.size(); ++index) {
            auto line = lines[index];
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            const auto& text = texts[index];
            if (line.find("INFO") == std::string::npos || line.size() < text.size() || line.compare(line.size() - text.size(), text.size(), text) != 0)
                return ::testing::AssertionFailure() << line;
        }
        return ::testing::AssertionSuccess();
    }
    static std::shared_ptr<vistrel::ScreenCaptor> captorOf(const std::shared_ptr<media::Recorder>& recorder)
    {
        return std::dynamic_pointer_cast<vistrel::ScreenCaptor>(recorder->captor());
    }
    static std::shared_ptr<media::AssetWriter> writerOf(const std::shared_ptr<media::Recorder>& recorder)
    {
        return std::dynamic_pointer_cast<media::AssetWriter>(recorder->writer());
    }
};

TEST_F(SessionDelegate, TheMovieIsTheAreaInPixelsAsProRes422)
{
    installTwo(2.0);
    auto recorder = recordingEnvironment->delegate->recorder(area());
    auto writer = writerOf(recorder);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->configuration().size, media::Configuration::Size::make(800, 600));
    EXPECT_EQ(writer->configuration().pixelDensity, 2.0);
    EXPECT_EQ(writer->configuration().codec, media::AssetWriter::CodecType::appleProRes422());
    EXPECT_EQ(writer->configuration().fileType, std::nullopt);
    EXPECT_EQ(writer->url().parent_path(), shared::AppURL::temporary());
    EXPECT_TRUE(std::regex_match(writer->url().filename().string(), std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mov)")));

    auto captor = captorOf(recorder);
    ASSERT_TRUE(captor);
    EXPECT_EQ(captor->configuration().frameRate, std::nullopt);
    const auto& attributes = *captor->configuration().pixelBufferAttributes;
    EXPECT_EQ(std::any_cast<std::uint32_t>(attributes.at(platform::media::kCVPixelBufferPixelFormatTypeKey)), 32u);
    const auto& attachments = std::any_cast<const platform::media::Dictionary&>(attributes.at(platform::media::kCVBufferPropagatedAttachmentsKey));
    EXPECT_EQ(std::any_cast<std::string>(attachments.at(platform::media::kCVImageBufferColorPrimariesKey)), "ITU_R_709_2");
    EXPECT_EQ(std::any_cast<std::string>(attachments.at(platform::media::kCVImageBufferTransferFunctionKey)), "ITU_R_709_2");
    EXPECT_EQ(std::any_cast<std::string>(attachments.at(platform::media::kCVImageBufferYCbCrMatrixKey)), "ITU_R_709_2");
}

TEST_F(SessionDelegate, EachCaptureSwitchGivesItsOption)
{
    const auto& capture = Preferences::capture();
    const std::pair<const Preferences::Defaulting<bool>*, Capture> table[] = {
        {&capture.cursor, Capture::cursor()},
        {&capture.mouseInteractions, Capture::mouseInteractions()},
        {&capture.keyboardInteractions, Capture::keyboardInteractions()},
        {&capture.desktopBackground, Capture::desktopBackground()},
        {&capture.windowShadow, Capture::windowShadow()},
    };
    auto none = captorOf(recordingEnvironment->delegate->recorder(area()));
    EXPECT_EQ(none->configuration().capture, Capture {0});
    EXPECT_EQ(none->selection()->configuration(), std::nullopt);
    for (const auto& [preference, member] : table) {
        (*preference)->set(true);
        auto captor = captorOf(recordingEnvironment->delegate->recorder(area()));
        EXPECT_EQ(captor->configuration().capture, member) << member.rawValue;
        (*preference)->set(false);
    }
    // The shadow also configures the selection.
    capture.windowShadow->set(true);
    auto shadowed = captorOf(recordingEnvironment->delegate->recorder(area()));
    EXPECT_EQ(shadowed->selection()->configuration(), vistrel::ScreenSelection::Configuration::shadow());
}

TEST_F(SessionDelegate, ASelectionWithoutSizeFailsAndMakesNoFile)
{
    Preferences::capture().windowShadow->set(true);
    auto sizeless = area();
    sizeless.setSize(std::nullopt);
    ASSERT_FALSE(sizeless.frame().local());
    try {
        recordingEnvironment->delegate->recorder(sizeless);
        FAIL() << "no error";
    } catch (const Delegate::Error& error) {
        EXPECT_EQ(error.kind(), Delegate::Error::Kind::unknownSelectionSize);
        EXPECT_EQ(error.selection().configuration(), vistrel::ScreenSelection::Configuration::shadow()) << "the configured selection";
    }
    EXPECT_TRUE(movies().empty());
}

TEST_F(SessionDelegate, RecordersWithinOneSecondNeverShareAFile)
{
    std::tm fixed {};
    fixed.tm_year = 2024 - 1900;
    fixed.tm_mon = 2;
    fixed.tm_mday = 3;
    fixed.tm_hour = 14;
    fixed.tm_min = 5;
    fixed.tm_sec = 9;
    fixed.tm_isdst = -1;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&fixed));
    recordingEnvironment->delegate->setClock([at] { return at; });
    auto first = writerOf(recordingEnvironment->delegate->recorder(area()));
    auto second = writerOf(recordingEnvironment->delegate->recorder(area()));
    EXPECT_EQ(first->url().filename(), "2024-03-03 14.05.09.mov");
    EXPECT_EQ(second->url().filename(), "2024-03-03 14.05.09 2.mov");
}

TEST_F(SessionDelegate, OneSelectorInTheLatestMode)
{
    auto made = vistrel::ScreenRecordingSession::make(recordingEnvironment->delegate, nullptr, nullptr, std::nullopt, scheduler);
    recordingEnvironment->delegate->setMode(Mode::area);
    auto first = recordingEnvironment->delegate->selectorFor(*made);
    recordingEnvironment->delegate->setMode(Mode::window);
    auto second = recordingEnvironment->delegate->selectorFor(*made);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->mode(), Mode::window);
    EXPECT_EQ(second->delegate(), std::static_pointer_cast<vistrel::ScreenSelectorDelegate>(recordingEnvironment->delegate));
}

// Only area selections with a fixed aspect are kept, with one line each.
TEST_F(SessionDelegate, StoresAndRestoresOnlyFixedAreaSelections)
{
    const auto selection = area();
    struct Row {
        std::optional<Mode> mode;
        bool fixed;
        bool kept;
    };
    const Row rows[] = {{Mode::area, true, true}, {Mode::area, false, false}, {Mode::window, true, false}, {std::nullopt, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode ? (*row.mode == Mode::area ? "area" : "window") : "none") + (row.fixed ? " fixed" : " open"));
        Preferences::selector().selection->set(std::nullopt);
        Preferences::selector().aspect->set(row.fixed ? std::optional(vistrel::ScreenSelectionAspect::fixed) : std::nullopt);
        log.emplace();
        recordingEnvironment->delegate->screenSelectorStoreSelection(*selector, selection, row.mode);
        EXPECT_EQ(Preferences::selector().selection->get().has_value(), row.kept);
        auto restored = recordingEnvironment->delegate->screenSelectorRestoreSelection(*selector, row.mode);
        EXPECT_EQ(restored.has_value(), row.kept);
        if (row.kept) {
            EXPECT_TRUE(logged({"Storing selection to user defaults: " + selection.description(),
                "Restoring selection from user defaults: " + restored->description()}));
        } else {
            EXPECT_TRUE(logLines().empty());
        }
    }
    // None stored clears, with "nil"; restoring nothing logs nothing.
    Preferences::selector().aspect->set(vistrel::ScreenSelectionAspect::fixed);
    recordingEnvironment->delegate->screenSelectorStoreSelection(*selector, selection, Mode::area);
    log.emplace();
    recordingEnvironment->delegate->screenSelectorStoreSelection(*selector, std::nullopt, Mode::area);
    EXPECT_FALSE(Preferences::selector().selection->get());
    EXPECT_EQ(recordingEnvironment->delegate->screenSelectorRestoreSelection(*selector, Mode::area), std::nullopt);
    EXPECT_TRUE(logged({"Storing selection to user defaults: nil"}));
}

}}
}
