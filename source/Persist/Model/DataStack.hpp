#pragma once

#include "Persist/Model/ModelError.hpp"
#include "Platform/Store/DataStack.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace persist {

// What a test changes of the library database's set-up. Each of the first two may
// return an error to stand in for the store's add (by attempt, 1 or 2) or for moving
// the old files aside.
struct DataStackSeams {
    std::function<std::exception_ptr(int attempt)> addStorage {};
    std::function<std::exception_ptr()> moveAside {};
    // Hears each migration step of the store the set-up opens.
    std::function<void(const std::string&, const std::string&, bool)> migrationObserver {};
    // How long a busy store is tried again, and how long each try waits for the lock.
    std::optional<std::chrono::milliseconds> busyWindow {};
    std::optional<std::chrono::milliseconds> busyTimeout {};
};

// The library database's set-up and the two ways of creating an object in a
// transaction and getting it back from the main context.
struct DataStack {
    using Stack = platform::store::DataStack;
    using Transaction = platform::store::Transaction;
    using Seams = DataStackSeams;

    // Why the library database could not be opened, without it being broken: a lock
    // held by another process past the wait, a permission, a full disk, an I/O
    // failure. The files are as they were. `tryAgain` starts the set-up over (main
    // thread, at most once per failure).
    struct SetUpFailure {
        std::filesystem::path file;
        std::string reason;
        std::function<void()> tryAgain;
    };

    // Main thread, once at launch. Adds the store, installs the stack as the default
    // and then calls `completion` on the main thread. Only a store whose data is bad
    // is moved aside and made anew (once); a busy store is tried again for
    // `busyWindow`; any other failure leaves the files alone and goes to `failed`
    // (without one, the program stops with the reason). `seams` are for tests.
    static void setUp(std::function<void()> completion, std::function<void(SetUpFailure)> failed = {}, Seams seams = {});

    // A new stack of the model "main".
    static std::shared_ptr<Stack> mainStack();
    static platform::store::SQLiteStore mainStore(std::optional<std::filesystem::path> url = std::nullopt);
    // `url` or `AppURL::store()`; `options` or recreate on a model mismatch.
    static platform::store::SQLiteStore defaultStore(std::optional<std::filesystem::path> url,
        std::optional<platform::store::LocalStorageOptions> options);

    // Runs `task` in a synchronous transaction and returns its object as the main
    // context holds it; throws the task's or the commit's error, or
    // ModelError(cannotCreate) when the main context cannot find the object.
    template<typename T>
    static std::shared_ptr<T> create(Stack& stack, const std::function<std::shared_ptr<T>(Transaction&)>& task)
    {
        platform::store::ObjectID id;
        stack.performSynchronous(std::function<void(Transaction&)>([&](Transaction& transaction) {
            auto object = task(transaction);
            if (object && !object->isDeleted())
                id = object->objectID();
        }));
        auto found = id.entity.empty() ? nullptr : stack.mainContext().fetchExisting<T>(id);
        if (!found)
            throw ModelError(ModelError::Kind::cannotCreate);
        return found;
    }

    // Runs `task` in an asynchronous transaction; on the main thread exactly one of
    // `success` (with the main context's object) or `failure` is called.
    template<typename T>
    static void create(Stack& stack, std::function<std::shared_ptr<T>(Transaction&)> task,
        std::function<void(std::shared_ptr<T>)> success, std::function<void(std::exception_ptr)> failure)
    {
        auto id = std::make_shared<platform::store::ObjectID>();
        auto weakStack = stack.weak_from_this();
        stack.performAsynchronous(
            [task = std::move(task), id](Transaction& transaction) {
                auto object = task(transaction);
                if (object && !object->isDeleted())
                    *id = object->objectID();
            },
            [id, weakStack, success = std::move(success), failure = std::move(failure)](std::exception_ptr error) {
                if (error) {
                    failure(error);
                    return;
                }
                auto owner = weakStack.lock();
                auto found = owner && !id->entity.empty() ? owner->mainContext().fetchExisting<T>(*id) : nullptr;
                if (found)
                    success(found);
                else
                    failure(std::make_exception_ptr(ModelError(ModelError::Kind::cannotCreate)));
            });
    }

};

}
