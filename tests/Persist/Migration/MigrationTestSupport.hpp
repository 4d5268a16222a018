#pragma once

#include "Persist/Migration/MigrationPolicies.hpp"
#include "Persist/Model/Model.hpp"
#include "Platform/Store/DataStack.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace persisttest {

using platform::store::Object;
using platform::store::Transaction;

// The model "main" up to and including `version`, to build fixtures of that version.
inline platform::store::ModelChain chainUpTo(const std::string& version)
{
    auto& chain = persist::mainModel();
    int index = chain.indexOf(version);
    return platform::store::ModelChain { chain.modelName, { chain.versions.begin(), chain.versions.begin() + index + 1 } };
}

inline std::shared_ptr<platform::store::DataStack> storeAt(const std::string& file, const std::string& version)
{
    auto stack = platform::store::DataStack::make(chainUpTo(version));
    stack->addStorageAndWait(platform::store::SQLiteStore { file });
    return stack;
}

inline std::shared_ptr<Object> make(Transaction& transaction, const std::string& entity)
{
    return transaction.createObject(*transaction.model().entity(entity), nullptr);
}

// A document package whose "Composition.plist" (XML) holds `body` as its top dictionary's contents.
inline std::filesystem::path package(const std::filesystem::path& folder, const std::string& name, const std::string& body)
{
    auto path = folder / name;
    std::filesystem::create_directories(path);
    std::ofstream(path / "Composition.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                              << "<key>version</key><string>1.0.2</string>" << body << "</dict></plist>\n";
    return path;
}

inline std::string audiovisuals(const std::vector<double>& durations)
{
    std::string text = "<key>audiovisuals</key><array>";
    for (auto duration : durations)
        text += "<dict><key>filename</key><string>a.mov</string><key>duration</key><real>" + std::to_string(duration) + "</real></dict>";
    return text + "</array>";
}

inline std::filesystem::path fileOfSize(const std::filesystem::path& path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'g');
    return path;
}

}
