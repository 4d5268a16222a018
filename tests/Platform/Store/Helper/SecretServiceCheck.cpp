// "write <key> <value>" stores a secret through the Secret Service backend;
// "read <key>" prints it. Exit 2 when no Secret Service answers.

#include "Platform/Store/SecretStore.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>

using platform::store::SecretStore;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 64;
    auto backend = SecretStore::secretServiceBackend();
    if (!backend) {
        std::fprintf(stderr, "no Secret Service answers on the session bus\n");
        return 2;
    }
    SecretStore store(std::move(backend));
    std::string mode = argv[1];
    try {
        if (mode == "write" && argc == 4) {
            store.write(argv[2], argv[3]);
            return 0;
        }
        if (mode == "read") {
            auto value = store.read(argv[2]);
            if (!value)
                return 1;
            std::printf("%s\n", value->c_str());
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
    return 64;
}
