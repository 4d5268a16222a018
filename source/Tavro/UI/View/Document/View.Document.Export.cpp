// The timeline pane's export side: the format pop-up, the export of the document's
// library item, and the document's export settings popover.
#include "Tavro/UI/View/Document/View.Document.Timeline.hpp"

#include "Internal/Log/Logger.hpp"
#include "Internal/Progression.hpp"
#include "Persist/Document/SpeedMultiplier.hpp"
#include "Platform/UI/MainThread.hpp"
#include "Platform/UI/MenuItem.hpp"
#include "Platform/UI/Window.hpp"
#include "Studio/Studio/Composition.hpp"
#include "Studio/UI/Action/InteractionHistory.hpp"
#include "Studio/UI/Action/TimelineInteraction.hpp"
#include "Studio/UI/View/Timeline/TimelineView.hpp"
#include "Tavro/Media/Media.Center.Item.hpp"
#include "Tavro/Tavro/Tavro.Document.Defaults.hpp"
#include "Tavro/Tavro/Tavro.Document.hpp"
#include "Tavro/UI/View/Document/View.Document.Preference.hpp"
#include "Tavro/UI/View/Document/View.Document.hpp"

namespace tavro {

using Configuration = persist::document::Configuration;

TimelineViewController::TimelineViewController()
{
    addAction(QStringLiteral("export:"), [this](QObject* sender) { exportDocument(sender); });
}

void TimelineViewController::fillExportFormats()
{
    // Not the order of the formats' cases; the choice is neither stored nor restored.
    exportFormatPopUpButton->setItemObjects({
        Menu::NameIdentifier::make(QStringLiteral("GIF"), QStringLiteral("gif")),
        Menu::NameIdentifier::make(QStringLiteral("MOV"), QStringLiteral("mov")),
        Menu::NameIdentifier::make(QStringLiteral("MP4"), QStringLiteral("mp4")),
    });
}

void TimelineViewController::exportDocument(QObject*)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    // The export reads the settings on screen: an open popover writes them back now,
    // while the window still leads to the document.
    for (const auto& presented : presentedViewControllers()) {
        if (std::dynamic_pointer_cast<DocumentPreferenceViewController>(presented))
            dismiss(presented);
    }
    auto document = editedDocument(*this);
    if (!document)
        return;
    auto item = document->media();
    if (!item)
        return;
    auto* menuItem = exportFormatPopUpButton->selectedItem();
    if (!menuItem)
        return;
    auto identifier = exportFormatPopUpButton->selectedItemObjectIdentifier();
    if (!identifier) {
        internal::Logger::defaultInstance()->logError("Can't export, unknown " + menuItem->text().toStdString() + " format item identifier.");
        return;
    }
    auto format = MediaCenter::Item::Format::make(identifier->toStdString());
    if (!format) {
        internal::Logger::defaultInstance()->logError("Can't export, unknown " + identifier->toStdString() + " format.");
        return;
    }
    // Closing the window may let go of the pane.
    auto self = std::static_pointer_cast<TimelineViewController>(shared_from_this());
    std::weak_ptr<TimelineViewController> weakSelf = self;
    item->createExport(this, *format, [weakSelf](std::shared_ptr<internal::Progression> progression, std::exception_ptr) {
        // A failure shows on the item; the pane shows what it was given.
        if (auto pane = weakSelf.lock())
            pane->setProgression(std::move(progression));
    });
    if (auto* window = hostWindow())
        window->close();
}

void TimelineViewController::prepareSettings(DocumentPreferenceViewController& settings)
{
    // The controls exist before the model reaches them.
    if (!settings.isViewLoaded())
        settings.view();
    auto document = editedDocument(*this);
    auto composition = document ? document->composition() : nullptr;
    auto configuration = document ? document->configuration() : std::nullopt;
    std::optional<DocumentPreferenceViewModel::SourceInfo> sourceInfo;
    std::optional<double> frameRate;
    std::optional<double> speedMultiplier;
    if (composition) {
        sourceInfo = DocumentPreferenceViewModel::SourceInfo::make(*composition);
        frameRate = composition->frameRate();
        speedMultiplier = persist::document::speedMultiplier(*composition);
    }
    settings.setModel(DocumentPreferenceViewModel::make(sourceInfo, frameRate, speedMultiplier, configuration ? configuration->exportSettings : std::nullopt));
}

void TimelineViewController::commitSettings(DocumentPreferenceViewController& settings)
{
    auto document = editedDocument(*this);
    if (!document)
        return;
    auto model = settings.model();
    if (!model)
        return;
    // One write per step: the document keeps only a value that differs from the one it
    // holds, and saves half a second after the last it kept.
    if (!document->configuration())
        document->setConfiguration(Configuration {});
    if (!document->configuration()->exportSettings) {
        auto configuration = *document->configuration();
        configuration.exportSettings = Configuration::Export {};
        document->setConfiguration(configuration);
    }
    if (auto composition = document->composition()) {
        // Only a changed value is set: the speed rescales every track, which for most
        // scales is not exact, so setting an unchanged speed would still move the
        // tracks by a hair and save the document.
        const auto frameRate = model->frameRate->get();
        const auto speed = model->speedMultiplier->get();
        const bool newFrameRate = frameRate != composition->frameRate();
        const bool newSpeed = speed != persist::document::speedMultiplier(*composition);
        auto change = [&] {
            if (newFrameRate)
                composition->setFrameRate(frameRate);
            if (newSpeed)
                persist::document::setSpeedMultiplier(*composition, speed);
        };
        // One undo step, as every edit of the timeline is.
        auto* timeline = timelineView.get();
        auto history = timeline && timeline->interaction() ? timeline->interaction()->history() : nullptr;
        if (history && (newFrameRate || newSpeed))
            history->snapshot(composition, newSpeed ? QStringLiteral("Speed") : QStringLiteral("Frame Rate"), change);
        else
            change();
    }
    auto configuration = *document->configuration();
    configuration.exportSettings->size = model->resize->get();
    document->setConfiguration(configuration);
    configuration = *document->configuration();
    configuration.exportSettings->gif = makeGIFConfiguration(*model);
    document->setConfiguration(configuration);
}

}
