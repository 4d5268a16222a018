#pragma once

#include "Studio/Output/VideoPresentation.hpp"

#include "Platform/Media/VideoCompositionDescription.hpp"
#include "Sturdel/Atomic.hpp"

#include <map>
#include <memory>

namespace studio {

class Track;

// The video composition of a `Composition`: its render size and frame duration,
// and one layer instruction, made with it and never replaced, that tells the
// compositor which model track each platform track carries. Copies (`copy()`)
// share that instruction, so the player's presentation reaches every copy.
//
// Any thread: the instruction's fields are cells, written by the composition's
// rebuild and the player and read by the compositor on its own queue.
class VideoComposition final : public platform::media::VideoCompositionDescription {
public:
    // The instruction's common part; only the two kinds below are ever made.
    class Instruction : public platform::media::VideoCompositionInstruction {
    public:
        platform::media::MediaTimeRange timeRange() const override { return m_timeRange.get(); }
        void setTimeRange(const platform::media::MediaTimeRange& range) { m_timeRange.set(range); }
        bool enablePostProcessing() const final { return false; }
        bool containsTweening() const final { return true; }
        std::optional<std::vector<platform::media::PersistentTrackID>> requiredSourceTrackIDs() const final { return std::nullopt; }
        platform::media::PersistentTrackID passthroughTrackID() const final { return platform::media::kCMPersistentTrackID_Invalid; }

    protected:
        Instruction() = default;

    private:
        sturdel::Atomic<platform::media::MediaTimeRange> m_timeRange { platform::media::MediaTimeRange::zero() };
    };

    class LayerInstruction final : public Instruction {
    public:
        // Where a platform track's media comes from.
        struct Source {
            std::shared_ptr<Track> track;
            // The track's place in the composition's list; layers stack by it.
            int index = 0;
            // Composition time minus source time, at timescale 600.
            platform::media::MediaTime offset;
            // Where the track shows in composition time.
            platform::media::MediaTimeRange range;

            friend bool operator==(const Source&, const Source&) = default;
        };
        using Sources = std::map<platform::media::PersistentTrackID, Source>;

        static std::shared_ptr<LayerInstruction> make() { return std::shared_ptr<LayerInstruction>(new LayerInstruction()); }

        Sources sources() const { return m_sources.get(); }
        void setSources(Sources sources) { m_sources.set(std::move(sources)); }
        VideoPresentation presentation() const { return m_presentation.get(); }
        void setPresentation(VideoPresentation presentation) { m_presentation.set(presentation); }

    private:
        LayerInstruction() = default;
        sturdel::Atomic<Sources> m_sources;
        sturdel::Atomic<VideoPresentation> m_presentation { VideoPresentation::play() };
    };

    // Answered with an opaque black frame.
    class ClearInstruction final : public Instruction {
    public:
        static std::shared_ptr<ClearInstruction> make() { return std::shared_ptr<ClearInstruction>(new ClearInstruction()); }

    private:
        ClearInstruction() = default;
    };

    static std::shared_ptr<VideoComposition> make();

    const std::shared_ptr<LayerInstruction>& instruction() const { return m_instruction; }

private:
    explicit VideoComposition(std::shared_ptr<LayerInstruction> instruction);
    const std::shared_ptr<LayerInstruction> m_instruction;
};

}
