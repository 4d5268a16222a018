#include "Persist/Migration/MigrationPolicies.hpp"

#include "Internal/Log/Logger.hpp"
#include "Persist/Model/Integration.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cmath>
#include <fstream>
#include <iterator>

namespace persist {

using platform::store::AttributeDescription;
using platform::store::DestinationObject;
using platform::store::EntityMapping;
using platform::store::MigrationStep;
using platform::store::SourceObject;
using platform::store::Value;

namespace {

using Rule = std::function<void(const SourceObject&, DestinationObject&, const AttributeDescription&)>;

// Walks the destination's attributes: the copy rule first; a destination attribute
// without a corresponding source attribute gets its named rule, if any.
void copyWith(const SourceObject& source, DestinationObject& destination, const std::map<std::string, Rule>& rules)
{
    destination.walkAttributes([&](const AttributeDescription& attribute, const AttributeDescription* from) {
        if (from) {
            destination.setValue(attribute.name, source.value(from->name));
            return;
        }
        if (auto rule = rules.find(attribute.name); rule != rules.end())
            rule->second(source, destination, attribute);
    });
}

platform::store::Transformer copying(std::map<std::string, Rule> rules = {})
{
    return [rules = std::move(rules)](const SourceObject& source, const std::function<DestinationObject&()>& create) {
        copyWith(source, create(), rules);
    };
}

Rule takeSource(std::string name)
{
    return [name = std::move(name)](const SourceObject& source, DestinationObject& destination, const AttributeDescription& attribute) {
        destination.setValue(attribute.name, source.value(name));
    };
}

EntityMapping mapping(std::string source, std::string destination, platform::store::Transformer transformer)
{
    return EntityMapping { std::move(source), std::move(destination), std::move(transformer) };
}

bool isAbsent(const Value& value)
{
    return platform::store::isNull(value);
}

void warnUnreadable(const std::filesystem::path& package)
{
    auto name = package.filename().empty() ? package.parent_path().filename() : package.filename();
    internal::Logger::defaultInstance()->logWarning([&] { return "Unable to read duration for composition " + name.string(); });
}

}

std::string fileURL(const std::filesystem::path& path)
{
    auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolute.string()) {
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

std::optional<std::filesystem::path> filePath(const std::string& url)
{
    // Strict parsing refuses a malformed escape ("%zz") instead of guessing; the path
    // is taken still encoded and decoded to bytes, since file names need not be UTF-8.
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("file"))
        return std::nullopt;
    if (!parsed.host().isEmpty() && parsed.host() != QLatin1String("localhost"))
        return std::nullopt;
    auto path = QByteArray::fromPercentEncoding(parsed.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || path.front() != '/' || path.contains('\0'))
        return std::nullopt;
    return std::filesystem::path(path.toStdString());
}

std::optional<double> compositionDuration(const std::filesystem::path& package)
{
    try {
        std::ifstream stream(package / "Composition.plist", std::ios::binary);
        if (!stream)
            throw std::runtime_error("no file");
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), {});
        auto list = platform::foundation::PropertyListSerialization::fromData(bytes);
        auto root = list.dictionary();
        auto audiovisuals = root ? root->find("audiovisuals") : nullptr;
        if (!audiovisuals || !audiovisuals->array())
            throw std::runtime_error("no audiovisuals");
        double sum = 0;
        for (auto& audiovisual : *audiovisuals->array()) {
            auto record = audiovisual.dictionary();
            auto duration = record ? record->find("duration") : nullptr;
            if (duration && duration->real())
                sum += *duration->real();
            else if (duration && duration->integer())
                sum += static_cast<double>(*duration->integer());
            else
                throw std::runtime_error("no duration");
        }
        return std::round(sum);
    } catch (const std::exception&) {
        warnUnreadable(package);
        return std::nullopt;
    }
}

void transformItem(const SourceObject& source, const std::function<DestinationObject&()>& createDestination)
{
    copyWith(source, createDestination(), {
        { "duration", [](const SourceObject& item, DestinationObject& destination, const AttributeDescription& attribute) {
             std::optional<double> duration;
             auto url = item.value("documentURL");
             if (auto text = std::get_if<std::string>(&url)) {
                 if (auto package = filePath(*text))
                     duration = compositionDuration(*package);
                 else
                     warnUnreadable(std::filesystem::path(*text));
             }
             destination.setValue(attribute.name, duration.value_or(0.0));
         } },
        { "fileSize", [](const SourceObject& item, DestinationObject& destination, const AttributeDescription& attribute) {
             Value size;
             auto url = item.value("exportURL");
             if (auto text = std::get_if<std::string>(&url)) {
                 if (auto path = filePath(*text)) {
                     std::error_code error;
                     auto bytes = std::filesystem::file_size(*path, error);
                     if (!error)
                         size = static_cast<std::int64_t>(bytes);
                 }
             }
             destination.setValue(attribute.name, size);
         } },
    });
}

const MigrationStep& version_1_1_2_to_1_1_3()
{
    static const MigrationStep step { "1.1.2", "1.1.3", {
        mapping("Integration", "Integration", copying()),
        mapping("Recording", "Recording", copying()),
        mapping("Sharing", "Sharing", copying({
            { "typeString", [](const SourceObject& sharing, DestinationObject& destination, const AttributeDescription& attribute) {
                 auto integration = sharing.related("integration");
                 destination.setValue(attribute.name, integration ? integration->value("typeString") : Value {});
             } },
        })),
    } };
    return step;
}

const MigrationStep& version_1_1_3_to_1_2_0()
{
    static const MigrationStep step { "1.1.3", "1.2.0", {
        mapping("Integration", "Integration", copying({ { "type", takeSource("typeString") } })),
        mapping("Recording", "Recording", copying({ { "url", takeSource("urlString") } })),
        mapping("Sharing", "Sharing", [](const SourceObject& sharing, const std::function<DestinationObject&()>& create) {
            if (isAbsent(sharing.value("date")) || isAbsent(sharing.value("urlString")) || isAbsent(sharing.value("typeString")))
                return;
            copyWith(sharing, create(), { { "url", takeSource("urlString") } });
        }),
    } };
    return step;
}

const MigrationStep& version_1_2_0_to_1_3_0()
{
    static const MigrationStep step { "1.2.0", "1.3.0", {
        mapping("Integration", "Integration", copying()),
        mapping("Recording", "Recording", copying()),
        mapping("Sharing", "Sharing", copying()),
    } };
    return step;
}

const MigrationStep& version_1_3_0_to_1_4_0()
{
    static const MigrationStep step { "1.3.0", "1.4.0", {
        mapping("Integration", "Integration", copying({ { "serviceId", takeSource("type") } })),
        mapping("Recording", "Recording", copying()),
        mapping("Sharing", "Sharing", [](const SourceObject& sharing, const std::function<DestinationObject&()>& create) {
            auto& destination = create();
            destination.walkAttributes([&](const AttributeDescription& attribute, const AttributeDescription* from) {
                // This rule goes before the copy: the old values are paths.
                if (attribute.name == "documentUrl" || attribute.name == "exportUrl") {
                    auto value = sharing.value(attribute.name);
                    auto path = std::get_if<std::string>(&value);
                    destination.setValue(attribute.name, path ? Value(fileURL(*path)) : Value {});
                } else if (from) {
                    destination.setValue(attribute.name, sharing.value(from->name));
                }
            });
        }),
    } };
    return step;
}

const MigrationStep& version_1_4_0_to_2_0_0()
{
    static const MigrationStep step { "1.4.0", "2.0.0", {
        mapping("Integration", "Integration", copying()),
        mapping("Recording", "Media", copying()),
        mapping("Sharing", "Sharing", copying()),
    } };
    return step;
}

const MigrationStep& version_2_0_0_to_2_4_0()
{
    static const MigrationStep step { "2.0.0", "2.4.0", {
        mapping("Integration", "Integration", copying()),
        mapping("Media", "Media", transformItem),
        mapping("Sharing", "Sharing", copying()),
    } };
    return step;
}

const MigrationStep& version_2_4_0_to_2_6_0()
{
    static const MigrationStep step { "2.4.0", "2.6.0", {}, [](platform::store::MigrationStepContext& context) {
        context.forEachSource("Integration", [&](const SourceObject& integration) {
            auto access = integration.value("credentialAccessToken");
            auto refresh = integration.value("credentialRefreshToken");
            auto accessText = std::get_if<std::string>(&access);
            if (!accessText)
                return;
            auto refreshText = std::get_if<std::string>(&refresh);
            auto key = Integration::keepTokens(*accessText, refreshText ? std::optional<std::string>(*refreshText) : std::nullopt);
            context.setValue("Integration", integration.row(), "credentialKey", key);
        });
    } };
    return step;
}

const std::vector<MigrationStep>& migrationMappingProviders()
{
    static const std::vector<MigrationStep> steps {
        version_1_1_2_to_1_1_3(),
        version_1_1_3_to_1_2_0(),
        version_1_2_0_to_1_3_0(),
        version_1_3_0_to_1_4_0(),
        version_1_4_0_to_2_0_0(),
        version_2_0_0_to_2_4_0(),
        version_2_4_0_to_2_6_0(),
    };
    return steps;
}

}
