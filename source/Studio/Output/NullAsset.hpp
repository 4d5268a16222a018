#pragma once

#include "Platform/Media/Asset.hpp"
#include "Sturdel/Error.hpp"

#include <exception>
#include <filesystem>
#include <memory>

namespace studio {

// An asset over the placeholder movie that stands, inside a platform composition,
// for every source without a movie of its own (still images): one 2×2 ProRes 4444
// frame lasting 1/600 s, written when the asset is made. Immutable; any thread.
class AVNullAsset final {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { cannotStartWriting, cannotFinishWriting, cannotAddInput, noPixelBufferPool, cannotCreatePixelBuffer, cannotAppendPixelBuffer, timedOut };
        explicit Error(Kind kind, std::exception_ptr reason = nullptr) : m_kind(kind), m_reason(std::move(reason)) { }
        Kind kind() const { return m_kind; }
        // The underlying failure of `cannotStartWriting` and `cannotFinishWriting`, if any.
        const std::exception_ptr& reason() const { return m_reason; }
        std::string description() const override;
        std::string domain() const override { return "AVNullAssetErrorDomain"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        Kind m_kind;
        std::exception_ptr m_reason;
    };

    // Writes the placeholder at `url` (absolute) and opens it. Blocks the caller up
    // to about 10 s. Throws `Error`, or what making the writer throws.
    static std::shared_ptr<AVNullAsset> make(const std::filesystem::path& url);

    const std::filesystem::path& url() const { return m_url; }
    const std::shared_ptr<platform::media::URLAsset>& asset() const { return m_asset; }

private:
    AVNullAsset(std::filesystem::path url, std::shared_ptr<platform::media::URLAsset> asset) : m_url(std::move(url)), m_asset(std::move(asset)) { }
    std::filesystem::path m_url;
    std::shared_ptr<platform::media::URLAsset> m_asset;
};

// The placeholder in use, "null.mov" in the process's temporary folder: made on
// first use, made again when its file has gone (a stale file of an earlier run is
// replaced). Stops the program when the file cannot be removed or written. Any
// thread: calls are serialised, so two rebuilds at once share one placeholder.
std::shared_ptr<AVNullAsset> nullAsset();

}
