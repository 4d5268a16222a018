#include "Persist/Model/DataStack.hpp"

#include "Internal/Extension/Path.hpp"
#include "Internal/Log/Logger.hpp"
#include "Persist/Migration/MigrationPolicies.hpp"
#include "Persist/Model/AppURL.hpp"
#include "Persist/Model/Model.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Store/StoreError.hpp"
#include "Sturdel/Fatal.hpp"

#include <utility>

namespace persist {

using platform::store::SQLiteStore;

namespace {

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

void addStorage(const DataStack::Seams& seams, const std::shared_ptr<platform::store::DataStack>& stack,
    const SQLiteStore& store, int attempt, std::function<void(std::exception_ptr)> completion)
{
    if (seams.addStorage) {
        if (auto error = seams.addStorage(attempt)) {
            completion(error);
            return;
        }
    }
    stack->addStorage(store, std::move(completion));
}

// Keeps the old files instead of deleting the library: they are renamed aside.
std::vector<std::filesystem::path> destroy(const DataStack::Seams& seams, const SQLiteStore& store)
{
    if (seams.moveAside) {
        if (auto error = seams.moveAside())
            std::rethrow_exception(error);
    }
    return platform::store::moveStoreAside(store.fileURL);
}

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
    };
}

namespace {

// How long a store locked by another process is tried again before the user is
// asked, and the pause between tries (each try itself waits for the lock).
constexpr std::chrono::milliseconds defaultBusyWindow { 30000 };
constexpr std::chrono::milliseconds busyPause { 250 };

enum class FailureKind { corruption, busy, other };

FailureKind classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::store::StoreError& storeError) {
        if (storeError.isCorruption())
            return FailureKind::corruption;
        return storeError.isBusy() ? FailureKind::busy : FailureKind::other;
    } catch (...) {
        return FailureKind::other;
    }
}

internal::Logger& log() { return *internal::Logger::defaultInstance(); }

// One set-up from its first try to its completion or its report.
struct SetUpRun {
    std::shared_ptr<platform::store::DataStack> stack;
    SQLiteStore store;
    std::string path;
    std::function<void()> completion;
    std::function<void(DataStack::SetUpFailure)> failed;
    DataStack::Seams seams;
    std::chrono::milliseconds busyWindow;
    std::chrono::steady_clock::time_point deadline {};
};

void attempt(const std::shared_ptr<SetUpRun>& run);

void report(const std::shared_ptr<SetUpRun>& run, const std::string& reason)
{
    if (!run->failed)
        sturdel::fatal("Couldn't open the library database at " + run->path + ": " + reason);
    auto used = std::make_shared<bool>(false);
    run->failed(DataStack::SetUpFailure {
        .file = run->store.fileURL,
        .reason = reason,
        .tryAgain = [run, used] {
            if (std::exchange(*used, true))
                return;
            log().logInfo([&] { return "Trying again to open the library database at: " + run->path; });
            run->deadline = std::chrono::steady_clock::now() + run->busyWindow;
            attempt(run);
        },
    });
}

void recreate(const std::shared_ptr<SetUpRun>& run)
{
    log().logInfo([&] { return "Attempting to remove old storage files and recreate it at: " + run->path; });
    std::vector<std::filesystem::path> moved;
    try {
        moved = destroy(run->seams, run->store);
    } catch (...) {
        sturdel::fatal("Couldn't remove old storage files with following error, please contact the support: " + describe(std::current_exception()));
    }
    if (!moved.empty()) {
        log().logInfo([&] {
            std::string names;
            for (auto& file : moved)
                names += (names.empty() ? "" : ", ") + internal::abbreviatedPath(file);
            return "The old storage files were kept as: " + names;
        });
    }
    addStorage(run->seams, run->stack, run->store, 2, [run](std::exception_ptr secondError) {
        if (secondError) {
            log().logError([&] { return "Core Data store failed to recreate with error: " + describe(secondError); });
            sturdel::fatal("Couldn't configure Core Data database, please contact the support\u2026");
        }
        platform::store::DataStack::setDefaultStack(run->stack);
        log().logInfo([&] { return "Core Data store was successfully recreated up at: " + run->path; });
        run->completion();
    });
}

void attempt(const std::shared_ptr<SetUpRun>& run)
{
    addStorage(run->seams, run->stack, run->store, 1, [run](std::exception_ptr error) {
        if (!error) {
            platform::store::DataStack::setDefaultStack(run->stack);
            log().logInfo([&] { return "Core Data store was successfully set up at: " + run->path; });
            run->completion();
            return;
        }
        auto kind = classify(error);
        if (kind == FailureKind::busy && std::chrono::steady_clock::now() + busyPause < run->deadline) {
            log().logInfo([&] { return "The library database is in use, trying again: " + describe(error); });
            platform::foundation::MainQueue::asyncAfter(busyPause, [run] { attempt(run); });
            return;
        }
        log().logError([&] { return "Core Data store failed to set up with error: " + describe(error); });
        if (kind == FailureKind::corruption)
            recreate(run);
        else
            report(run, describe(error));
    });
}

}

void DataStack::setUp(std::function<void()> completion, std::function<void(SetUpFailure)> failed, Seams seams)
{
    auto stack = mainStack();
    auto store = mainStore();
    store.migrationObserver = seams.migrationObserver;
    store.busyTimeout = seams.busyTimeout.value_or(store.busyTimeout);
    const auto busyWindow = seams.busyWindow.value_or(defaultBusyWindow);
    auto run = std::make_shared<SetUpRun>(SetUpRun {
        .stack = std::move(stack),
        .store = std::move(store),
        .path = {},
        .completion = std::move(completion),
        .failed = std::move(failed),
        .seams = std::move(seams),
        .busyWindow = busyWindow,
    });
    run->path = internal::abbreviatedPath(run->store.fileURL);
    run->deadline = std::chrono::steady_clock::now() + run->busyWindow;
    attempt(run);
}

}
