#pragma once

#include "Persist/Setting/Setting.hpp"
#include "Platform/UI/Image.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media {
class Reader;
class Transcoder;
class Writer;
}

namespace tavro {

// What every pass of an export shares. The task itself joins this class.
class MediaExportTask {
public:
    // Printed in its default form: the case name and its value.
    class Error final : public sturdel::Error {
    public:
        enum class Kind {
            missingDirectory,
            invalidDirectory,
            transcoderFailure,
            missingDocumentComposition,
            missingOutputSourceInfo,
            missingCodec,
            missingFilter,
            missingDocument,
        };

        // Nothing exists at the export's folder.
        static Error missingDirectory(std::filesystem::path url) { return Error(Kind::missingDirectory, std::move(url)); }
        // Something that is not a folder is there.
        static Error invalidDirectory(std::filesystem::path url) { return Error(Kind::invalidDirectory, std::move(url)); }
        // A pass's transcoder failed, with its error when it gave one.
        static Error transcoderFailure(std::exception_ptr reason) { return Error(Kind::transcoderFailure, {}, std::move(reason)); }
        static Error missingDocumentComposition() { return Error(Kind::missingDocumentComposition); }
        static Error missingOutputSourceInfo() { return Error(Kind::missingOutputSourceInfo); }
        static Error missingCodec() { return Error(Kind::missingCodec); }
        static Error missingFilter() { return Error(Kind::missingFilter); }
        static Error missingDocument() { return Error(Kind::missingDocument); }

        Kind kind() const { return m_kind; }
        const std::filesystem::path& url() const { return m_url; }
        const std::exception_ptr& reason() const { return m_reason; }

        std::string description() const override;
        std::string domain() const override { return "Tavro.MediaExportTask.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        explicit Error(Kind kind, std::filesystem::path url = {}, std::exception_ptr reason = nullptr)
            : m_kind(kind)
            , m_url(std::move(url))
            , m_reason(std::move(reason))
        {
        }

        Kind m_kind;
        std::filesystem::path m_url;
        std::exception_ptr m_reason;
    };

    using WatermarkHandler = std::function<void(std::optional<platform::ui::Image>)>;

    // A new pull-mode transcoder of one pass, not started, on a serial queue of its own
    // ("MediaExportTask") where its filter resizes the frames to `size`'s layout (none:
    // a movie, frames keep their size) and lays the watermark badge over them when
    // "General.ShowWatermark" is on now. `pixelDensity` is the frames' (none: 1).
    static std::shared_ptr<media::Transcoder> setUpTranscoder(std::shared_ptr<media::Reader> reader,
        std::shared_ptr<media::Writer> writer, std::optional<persist::Setting::Resize> size, std::optional<double> pixelDensity);

    // Hands the watermark to `handler` on the calling thread: the image when `force`,
    // else none. `delay` changes nothing of what is handed over.
    static void setUpWatermark(bool force, bool delay, const WatermarkHandler& handler);
};

}
