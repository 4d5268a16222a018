// Opens the library store at argv[1] (migrating it to the current version), with
// its secrets in the file argv[2]; writes "ready" to descriptor argv[3] before and
// "done" after.

#include "Persist/Model/DataStack.hpp"
#include "Platform/Store/SecretStore.hpp"

#include <QCoreApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 64;
    int report = std::atoi(argv[3]);
    platform::store::SecretStore::setSharedBackend(platform::store::SecretStore::fileBackend(argv[2]));
    std::string ready = "ready\n";
    if (::write(report, ready.data(), ready.size()) < 0)
        return 3;
    auto stack = persist::DataStack::mainStack();
    stack->addStorageAndWait(persist::DataStack::mainStore(std::filesystem::path(argv[1])));
    std::string done = "done\n";
    if (::write(report, done.data(), done.size()) < 0)
        return 3;
    return 0;
}
