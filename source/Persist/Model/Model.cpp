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

const ModelChain& mainModel()
{
    static const ModelChain chain = [] {
        ModelChain made { .modelName = "main" };
        for (auto name : { "1.0.0", "1.1.0", "1.1.1", "1.1.2", "1.1.3", "1.2.0", "1.3.0", "1.4.0", "2.0.0", "2.4.0" })
            made.versions.push_back(ModelVersion { .name = name });
        made.versions.push_back(ModelVersion { .name = "2.6.0", .entities = { integrationEntity(), mediaEntity(), sharingEntity() } });
        return made;
    }();
    return chain;
}

}
