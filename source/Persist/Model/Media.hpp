#pragma once

#include "Platform/Store/Object.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::graphics {
class Image;
}

namespace persist {

// The four-character code of a video codec, kept as its raw text; every text is a
// codec value, known or not.
struct VideoCodecType {
    std::string rawValue;

    static VideoCodecType h264() { return { "avc1" }; }
    static VideoCodecType hevc() { return { "hvc1" }; }
    static VideoCodecType proRes422() { return { "apcn" }; }
    static VideoCodecType proRes4444() { return { "ap4h" }; }
    bool operator==(const VideoCodecType&) const = default;
};

class Sharing;

// One library item. Objects of the main context are main-thread only; objects of
// a transaction belong to its task.
class Media final : public platform::store::Object {
public:
    static constexpr const char* entityName = "Media";
    using Object::Object;

    std::optional<std::string> codecRaw() const { return string("codecRaw"); }
    void setCodecRaw(std::optional<std::string> value) { setString("codecRaw", std::move(value)); }
    std::optional<VideoCodecType> codec() const;
    void setCodec(const std::optional<VideoCodecType>& codec);

    platform::store::Date date() const { return Object::date("date").value_or(platform::store::Date {}); }
    void setDate(platform::store::Date value) { Object::setDate("date", value); }
    double duration() const { return real("duration").value_or(0); }
    void setDuration(double value) { setReal("duration", value); }
    std::optional<std::int64_t> fileSize() const { return integer("fileSize"); }
    void setFileSize(std::optional<std::int64_t> value) { setInteger("fileSize", value); }
    // File URLs as text ("file:///…").
    std::optional<std::string> documentURL() const { return string("documentURL"); }
    void setDocumentURL(std::optional<std::string> value) { setString("documentURL", std::move(value)); }
    std::optional<std::string> exportURL() const { return string("exportURL"); }
    void setExportURL(std::optional<std::string> value) { setString("exportURL", std::move(value)); }
    // The thumbnail as stored (TIFF), read on first access.
    std::optional<platform::store::Blob> imageData() const { return data("imageData"); }
    void setImageData(std::optional<platform::store::Blob> value) { setData("imageData", std::move(value)); }
    // The thumbnail decoded; none when absent or undecodable (the bytes stay).
    std::shared_ptr<const platform::graphics::Image> image() const;
    // Stores the image as TIFF; none, or an image that gives no TIFF (the empty
    // image), clears the thumbnail rather than leave an older picture in place.
    void setImage(const std::shared_ptr<const platform::graphics::Image>& image);

    std::vector<std::shared_ptr<Sharing>> sharings() const;
};

}
