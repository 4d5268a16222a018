#include "Persist/Model/DataStack.hpp"

#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Persist/Migration/MigrationPolicies.hpp"
#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/Model.hpp"
#include "Sturdel/Fatal.hpp"

#include <mutex>

namespace persist {

using platform::store::SQLiteStore;

namespace {

std::mutex seamsMutex;
DataStack::Seams seams;

DataStack::Seams currentSeams()
{
    std::lock_guard guard(seamsMutex);
    return seams;
}

std::string describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const sturdel::Error& described) {
        return described.description();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

void addStorage(const std::shared_ptr<platform::store::DataStack>& stack, const SQLiteStore& store, int attempt,
    std::function<void(std::exception_ptr)> completion)
{
    if (auto seam = currentSeams().addStorage) {
        if (auto error = seam(attempt)) {
            completion(error);
            return;
        }
    }
    stack->addStorage(store, std::move(completion));
}

// Keeps the old files instead of deleting the library: they are renamed aside.
std::vector<std::filesystem::path> destroy(const SQLiteStore& store)
{
    if (auto seam = currentSeams().moveAside) {
        if (auto error = seam())
            std::rethrow_exception(error);
    }
    return platform::store::moveStoreAside(store.fileURL);
}

}

void DataStack::setSeams(Seams newSeams)
{
    std::lock_guard guard(seamsMutex);
    seams = std::move(newSeams);
}

std::shared_ptr<platform::store::DataStack> DataStack::mainStack()
{
    return platform::store::DataStack::make(mainModel());
}

SQLiteStore DataStack::mainStore(std::optional<std::filesystem::path> url)
{
    return defaultStore(std::move(url), std::nullopt);
}

SQLiteStore DataStack::defaultStore(std::optional<std::filesystem::path> url, std::optional<platform::store::LocalStorageOptions> options)
{
    return SQLiteStore {
        .fileURL = url ? *url : AppURL::store(),
        .options = options ? *options : platform::store::LocalStorageOptions { .recreateStoreOnModelMismatch = true },
        .migrationSteps = migrationMappingProviders(),
        .migrationObserver = currentSeams().migrationObserver,
    };
}

void DataStack::setUp(std::function<void()> completion)
{
    auto stack = mainStack();
    auto store = mainStore();
    auto path = internal::abbreviatedPath(store.fileURL);
    addStorage(stack, store, 1, [stack, store, path, completion](std::exception_ptr error) {
        if (!error) {
            platform::store::DataStack::setDefaultStack(stack);
            internal::Logger::defaultInstance()->logInfo([&] { return "Core Data store was successfully set up at: " + path; });
            completion();
            return;
        }
        internal::Logger::defaultInstance()->logError([&] { return "Core Data store failed to set up with error: " + describe(error); });
        internal::Logger::defaultInstance()->logInfo([&] { return "Attempting to remove old storage files and recreate it at: " + path; });
        std::vector<std::filesystem::path> moved;
        try {
            moved = destroy(store);
        } catch (...) {
            sturdel::fatal("Couldn't remove old storage files with following error, please contact the support: " + describe(std::current_exception()));
        }
        if (!moved.empty()) {
            internal::Logger::defaultInstance()->logInfo([&] {
                std::string names;
                for (auto& file : moved)
                    names += (names.empty() ? "" : ", ") + internal::abbreviatedPath(file);
                return "The old storage files were kept as: " + names;
            });
        }
        addStorage(stack, store, 2, [stack, path, completion](std::exception_ptr secondError) {
            if (secondError) {
                internal::Logger::defaultInstance()->logError([&] { return "Core Data store failed to recreate with error: " + describe(secondError); });
                sturdel::fatal("Couldn't configure Core Data database, please contact the support\u2026");
            }
            platform::store::DataStack::setDefaultStack(stack);
            internal::Logger::defaultInstance()->logInfo([&] { return "Core Data store was successfully recreated up at: " + path; });
            completion();
        });
    });
}

}
