#include "Persist/Model/Model.hpp"

#include "Persist/Model/Integration.hpp"
#include "Persist/Model/Media.hpp"
#include "Persist/Model/Sharing.hpp"

namespace persist {

using namespace platform::store;

EntityDescription mediaEntity()
{
    return EntityDescription {
        .name = "Media",
        .attributes = {
            { .name = "codecRaw", .type = AttributeType::string },
            { .name = "date", .type = AttributeType::date, .isOptional = false },
            { .name = "duration", .type = AttributeType::real, .isOptional = false, .defaultValue = 0.0 },
            { .name = "fileSize", .type = AttributeType::integer },
            { .name = "documentURL", .type = AttributeType::uri },
            { .name = "exportURL", .type = AttributeType::uri, .isOptional = false },
            { .name = "imageData", .type = AttributeType::binary, .isLazy = true },
        },
        .relationships = {
            { .name = "sharings", .destination = "Sharing", .isToMany = true, .inverse = "media", .deleteRule = DeleteRule::cascade },
        },
        .makeObject = makeObject<Media>,
    };
}

EntityDescription sharingEntity()
{
    return EntityDescription {
        .name = "Sharing",
        .attributes = {
            { .name = "date", .type = AttributeType::date },
            { .name = "serviceID", .type = AttributeType::string, .isOptional = false },
            { .name = "url", .type = AttributeType::uri, .isOptional = false },
        },
        .relationships = {
            { .name = "integration", .destination = "Integration", .inverse = "sharings" },
            { .name = "media", .destination = "Media", .inverse = "sharings" },
        },
        .makeObject = makeObject<Sharing>,
    };
}

EntityDescription integrationEntity()
{
    return EntityDescription {
        .name = "Integration",
        .attributes = {
            { .name = "name", .type = AttributeType::string },
            { .name = "account", .type = AttributeType::string, .isOptional = false },
            { .name = "date", .type = AttributeType::date, .isOptional = false },
            { .name = "serviceID", .type = AttributeType::string, .isOptional = false },
            // The tokens live in the secret store under this key, never in the file.
            { .name = "credentialKey", .type = AttributeType::string, .isOptional = false },
            { .name = "credentialExpireDate", .type = AttributeType::date },
            { .name = "folderID", .type = AttributeType::string },
            { .name = "folderPath", .type = AttributeType::string, .isOptional = false },
        },
        .relationships = {
            { .name = "sharings", .destination = "Sharing", .isToMany = true, .inverse = "integration", .deleteRule = DeleteRule::nullify },
        },
        .makeObject = makeObject<Integration>,
    };
}

namespace {

// The versions before the current one, described so that every migration rule
// finds what it names. Position in the chain: 0 = "1.0.0" … 9 = "2.4.0".
enum Version { v100, v110, v111, v112, v113, v120, v130, v140, v200, v240 };

AttributeDescription attribute(std::string name, AttributeType type, std::string renamingIdentifier = {}, bool isLazy = false)
{
    return AttributeDescription { .name = std::move(name), .type = type, .renamingIdentifier = std::move(renamingIdentifier), .isLazy = isLazy };
}

EntityDescription oldIntegration(Version version)
{
    EntityDescription entity { .name = "Integration" };
    entity.attributes = {
        attribute("name", AttributeType::string),
        attribute("account", AttributeType::string),
        attribute("date", AttributeType::date),
        attribute("credentialAccessToken", AttributeType::string),
        attribute("credentialRefreshToken", AttributeType::string),
        attribute("credentialExpireDate", AttributeType::date),
        attribute("folderID", AttributeType::string),
        attribute("folderPath", AttributeType::string),
    };
    if (version <= v113)
        entity.attributes.push_back(attribute("typeString", AttributeType::string));
    else if (version <= v130)
        entity.attributes.push_back(attribute("type", AttributeType::string));
    else if (version == v140)
        entity.attributes.push_back(attribute("serviceId", AttributeType::string));
    else
        entity.attributes.push_back(attribute("serviceID", AttributeType::string, version == v200 ? "serviceId" : ""));
    entity.relationships = { { .name = "sharings", .destination = "Sharing", .isToMany = true, .inverse = "integration" } };
    return entity;
}

EntityDescription oldItem(Version version)
{
    if (version >= v200) {
        auto media = mediaEntity();
        media.makeObject = nullptr;
        if (version == v200) {
            media.renamingIdentifier = "Recording";
            std::erase_if(media.attributes, [](auto& described) { return described.name == "duration" || described.name == "fileSize"; });
            for (auto& described : media.attributes) {
                if (described.name == "documentURL")
                    described.renamingIdentifier = "documentUrl";
                if (described.name == "exportURL")
                    described.renamingIdentifier = "exportUrl";
            }
        }
        return media;
    }
    EntityDescription entity { .name = "Recording" };
    entity.attributes = {
        attribute("codecRaw", AttributeType::string),
        attribute("date", AttributeType::date),
        attribute(version <= v113 ? "urlString" : "url", AttributeType::string),
        attribute("documentUrl", AttributeType::uri),
        attribute("exportUrl", AttributeType::uri),
        attribute("imageData", AttributeType::binary, {}, true),
    };
    entity.relationships = { { .name = "sharings", .destination = "Sharing", .isToMany = true, .inverse = "recording", .deleteRule = DeleteRule::cascade } };
    return entity;
}

EntityDescription oldSharing(Version version)
{
    if (version >= v200) {
        auto sharing = sharingEntity();
        sharing.makeObject = nullptr;
        if (version == v200) {
            for (auto& described : sharing.attributes) {
                if (described.name == "serviceID")
                    described.renamingIdentifier = "serviceId";
            }
            for (auto& described : sharing.relationships) {
                if (described.name == "media")
                    described.renamingIdentifier = "recording";
            }
        }
        return sharing;
    }
    EntityDescription entity { .name = "Sharing" };
    entity.attributes = { attribute("date", AttributeType::date) };
    entity.attributes.push_back(version <= v113 ? attribute("urlString", AttributeType::string) : attribute("url", AttributeType::uri));
    if (version >= v113 && version <= v130)
        entity.attributes.push_back(attribute("typeString", AttributeType::string));
    if (version == v140)
        entity.attributes.push_back(attribute("serviceId", AttributeType::string, "typeString"));
    // Archived values up to "1.3.0" (a path string as a rule), file URLs from "1.4.0".
    auto urlType = version <= v130 ? AttributeType::any : AttributeType::uri;
    entity.attributes.push_back(attribute("documentUrl", urlType));
    entity.attributes.push_back(attribute("exportUrl", urlType));
    entity.relationships = {
        { .name = "integration", .destination = "Integration", .inverse = "sharings" },
        { .name = "recording", .destination = "Recording", .inverse = "sharings" },
    };
    return entity;
}

}

const ModelChain& mainModel()
{
    static const ModelChain chain = [] {
        ModelChain made { .modelName = "main" };
        const char* names[] = { "1.0.0", "1.1.0", "1.1.1", "1.1.2", "1.1.3", "1.2.0", "1.3.0", "1.4.0", "2.0.0", "2.4.0" };
        for (int index = v100; index <= v240; ++index) {
            auto version = static_cast<Version>(index);
            made.versions.push_back(ModelVersion { .name = names[index], .entities = { oldIntegration(version), oldItem(version), oldSharing(version) } });
        }
        made.versions.push_back(ModelVersion { .name = "2.6.0", .entities = { integrationEntity(), mediaEntity(), sharingEntity() } });
        return made;
    }();
    return chain;
}

}
