// Commits numbered transactions of 1-50 items into the store at argv[1] until it
// is killed, writing "ready" to descriptor argv[2] once the store is open, then
// each transaction's number after its commit has returned. With argv[3] "secrets",
// it rewrites one 64 KiB secret in the secrets file at argv[1] instead.

#include "Platform/Store/CrashRows.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/SecretStore.hpp"
#include "Platform/Store/TestModel.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

using namespace platform::store;
using namespace storetest;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    int report = std::atoi(argv[2]);
    if (argc > 3 && std::string(argv[3]) == "secrets") {
        SecretStore secrets(SecretStore::fileBackend(argv[1]));
        for (std::int64_t round = 0;; ++round) {
            secrets.write("secret", std::string(64 * 1024, static_cast<char>('a' + round % 26)));
            auto line = round == 0 ? std::string("ready\n") : std::to_string(round) + "\n";
            if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 3;
        }
    }
    auto stack = DataStack::make(testChain());
    stack->addStorageAndWait(SQLiteStore { argv[1] });

    std::int64_t next = 1;
    stack->performSynchronous([&](Transaction& transaction) {
        auto last = transaction.fetchOne(From<Item>().orderBy(OrderBy::descending("rank")));
        if (last)
            next = *last->integer("rank") + 1;
    });
    std::string ready = "ready\n";
    if (::write(report, ready.data(), ready.size()) != static_cast<ssize_t>(ready.size()))
        return 3;
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (;; ++next) {
        int count = 1 + static_cast<int>(random() % 50);
        stack->performSynchronous([&](Transaction& transaction) {
            for (int index = 0; index < count; ++index) {
                auto item = transaction.create<Item>();
                auto title = std::to_string(next) + ":" + std::to_string(index);
                auto thumbnail = crashThumbnail(next, index);
                item->setString("title", title);
                item->setInteger("rank", next);
                item->setReal("score", count);
                item->setData("thumbnail", thumbnail);
                item->setString("link", crashChecksum(title, next, count, thumbnail));
            }
        });
        auto line = std::to_string(next) + "\n";
        if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 3;
    }
}
