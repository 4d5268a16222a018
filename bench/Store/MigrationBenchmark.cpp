// Migrating a 10,000-item store of the first library version ("1.0.0": one
// Recording, its Sharing and a small document package per item, two accounts with
// tokens) to the current one ("2.6.0", ten steps, six of them custom), beside the
// same data moved by plain SQL: INSERT … SELECT into the current tables, each
// package's "Composition.plist" decoded for the duration and each export file's
// size read, in one transaction, in one run (target: at most 2×).
//
// Rounds alternate which side goes first; each side works on its own fresh copy of
// the same fixture file. The best round of each side is compared.

#include "Persist/Migration/MigrationPolicies.hpp"
#include "Persist/Model/Model.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Platform/Store/Migration.hpp"
#include "Platform/Store/SecretStore.hpp"

#include <QCoreApplication>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace platform::store;

namespace {

constexpr int itemCount = 10000;

platform::store::ModelChain chainUpTo(const std::string& version)
{
    auto& chain = persist::mainModel();
    int index = chain.indexOf(version);
    return ModelChain { chain.modelName, { chain.versions.begin(), chain.versions.begin() + index + 1 } };
}

std::shared_ptr<Object> make(Transaction& transaction, const std::string& entity)
{
    return transaction.createObject(*transaction.model().entity(entity), nullptr);
}

double milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void check(sqlite3* database, int code, const char* what)
{
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(database));
}

void execute(sqlite3* database, const std::string& sql)
{
    check(database, sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

std::vector<std::string> column(sqlite3* database, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    check(database, sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr), sql.c_str());
    std::vector<std::string> values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto text = sqlite3_column_text(statement, 0);
        values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    return values;
}

struct Fixture {
    std::filesystem::path folder;
    std::filesystem::path store;
    // The current version's tables and indexes as the store itself creates them.
    std::vector<std::string> currentSchema;

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-migration-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        store = folder / "Fixture.sqlite";
        auto packages = folder / "Library";
        std::filesystem::create_directories(packages);
        for (int index = 0; index < itemCount; ++index) {
            auto package = packages / ("Item " + std::to_string(index) + ".tavro");
            std::filesystem::create_directories(package);
            std::ofstream(package / "Composition.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                << "<key>version</key><string>1.0.0</string>"
                << "<key>frameRate</key><real>30</real>"
                << "<key>audiovisuals</key><array>"
                << "<dict><key>filename</key><string>a.mov</string><key>duration</key><real>" << 1.25 + index % 7 << "</real></dict>"
                << "<dict><key>filename</key><string>b.mov</string><key>duration</key><real>2.5</real></dict>"
                << "</array></dict></plist>\n";
            std::ofstream(packages / ("Item " + std::to_string(index) + ".gif"), std::ios::binary) << std::string(100 + index % 900, 'g');
        }
        {
            auto stack = DataStack::make(chainUpTo("1.0.0"));
            stack->addStorageAndWait(SQLiteStore { store });
            stack->performSynchronous([&](Transaction& transaction) {
                std::vector<std::shared_ptr<Object>> integrations;
                for (auto service : { "Dropbox", "Imgur" }) {
                    auto integration = make(transaction, "Integration");
                    integration->setString("typeString", std::string(service));
                    integration->setString("account", std::string("ann@example.com"));
                    integration->setReal("date", 1.5e9);
                    integration->setString("credentialAccessToken", std::string("access-") + service);
                    integration->setString("credentialRefreshToken", std::string("refresh-") + service);
                    integration->setString("folderPath", std::string("/"));
                    integrations.push_back(integration);
                }
                for (int index = 0; index < itemCount; ++index) {
                    auto name = "Item " + std::to_string(index);
                    auto recording = make(transaction, "Recording");
                    recording->setString("codecRaw", std::string("avc1"));
                    recording->setReal("date", 1.6e9 + index);
                    recording->setString("documentUrl", persist::fileURL(packages / (name + ".tavro")));
                    recording->setString("exportUrl", persist::fileURL(packages / (name + ".gif")));
                    auto sharing = make(transaction, "Sharing");
                    sharing->setReal("date", 1.7e9 + index);
                    sharing->setString("urlString", "https://example.com/s/" + std::to_string(index));
                    sharing->setRelated("integration", integrations[std::size_t(index % 2)]);
                    sharing->setRelated("recording", recording);
                }
            });
        }
        sqlite3* database = nullptr;
        sqlite3_open(store.c_str(), &database);
        execute(database, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(database);

        auto empty = folder / "Current.sqlite";
        {
            auto stack = DataStack::make(persist::mainModel());
            stack->addStorageAndWait(SQLiteStore { empty });
        }
        sqlite3_open(empty.c_str(), &database);
        currentSchema = column(database,
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND tbl_name IN ('Integration', 'Media', 'Sharing') "
            "ORDER BY type = 'index', rowid");
        sqlite3_close(database);
    }

    ~Fixture() { std::filesystem::remove_all(folder); }

    std::filesystem::path copy(const std::string& name) const
    {
        auto target = folder / name;
        for (auto suffix : { "", "-wal", "-shm" })
            std::filesystem::remove(target.string() + suffix);
        std::filesystem::copy_file(store, target);
        return target;
    }
};

// Milliseconds of the whole migration, and where they went: each step from its
// start to the next one's, the last entry the stamp, check, commit and checkpoint.
double migrateThroughEngine(const std::filesystem::path& file, std::string& steps)
{
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    std::string current = "open";
    steps.clear();
    auto mark = [&](const std::string& next) {
        auto now = std::chrono::steady_clock::now();
        char text[96];
        std::snprintf(text, sizeof text, "  %-22s %7.1f ms\n", current.c_str(), std::chrono::duration<double, std::milli>(now - last).count());
        steps += text;
        current = next;
        last = now;
    };
    migrateStore(file, persist::mainModel(), "2.6.0", persist::migrationMappingProviders(),
        [&](const std::string& source, const std::string& destination, bool isCustom) {
            mark(source + " -> " + destination + (isCustom ? " (custom)" : ""));
        });
    mark("");
    return milliseconds(start);
}

// The floor: one step written by hand for exactly this pair of versions.
double migrateWithPlainSQL(const std::filesystem::path& file, const std::vector<std::string>& currentSchema)
{
    auto start = std::chrono::steady_clock::now();
    sqlite3* database = nullptr;
    check(database, sqlite3_open(file.c_str(), &database), "open");
    execute(database, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE");
    for (auto& index : column(database, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                        "AND tbl_name IN ('Integration', 'Recording', 'Sharing')"))
        execute(database, "DROP INDEX \"" + index + "\"");
    for (auto table : { "Integration", "Recording", "Sharing" })
        execute(database, std::string("ALTER TABLE \"") + table + "\" RENAME TO \"old_" + table + "\"");
    for (auto& sql : currentSchema)
        execute(database, sql);
    execute(database,
        "INSERT INTO Integration (id, name, account, date, serviceID, credentialKey, credentialExpireDate, folderID, folderPath) "
        "SELECT id, name, account, date, typeString, 'key-' || id, credentialExpireDate, folderID, folderPath FROM old_Integration");
    execute(database,
        "INSERT INTO Media (id, codecRaw, date, duration, fileSize, documentURL, exportURL, imageData) "
        "SELECT id, codecRaw, date, 0, NULL, documentUrl, exportUrl, imageData FROM old_Recording");
    execute(database,
        "INSERT INTO Sharing (id, date, serviceID, url, integration, media) "
        "SELECT s.id, s.date, i.typeString, s.urlString, s.integration, s.recording FROM old_Sharing s "
        "LEFT JOIN old_Integration i ON i.id = s.integration WHERE s.date IS NOT NULL");

    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* update = nullptr;
    check(database, sqlite3_prepare_v2(database, "SELECT id, documentUrl, exportUrl FROM old_Recording", -1, &rows, nullptr), "select");
    check(database, sqlite3_prepare_v2(database, "UPDATE Media SET duration = ?, fileSize = ? WHERE id = ?", -1, &update, nullptr), "update");
    while (sqlite3_step(rows) == SQLITE_ROW) {
        double duration = 0;
        if (auto package = persist::filePath(reinterpret_cast<const char*>(sqlite3_column_text(rows, 1))))
            duration = persist::compositionDuration(*package).value_or(0);
        std::error_code error;
        auto size = std::filesystem::file_size(*persist::filePath(reinterpret_cast<const char*>(sqlite3_column_text(rows, 2))), error);
        sqlite3_bind_double(update, 1, duration);
        if (error)
            sqlite3_bind_null(update, 2);
        else
            sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(size));
        sqlite3_bind_int64(update, 3, sqlite3_column_int64(rows, 0));
        check(database, sqlite3_step(update), "update");
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_finalize(rows);
    execute(database, "DROP TABLE old_Sharing; DROP TABLE old_Recording; DROP TABLE old_Integration");
    execute(database, "COMMIT; PRAGMA foreign_keys=ON; PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(database);
    return milliseconds(start);
}

// Both results hold the same items with the same derived values.
std::string summary(const std::filesystem::path& file)
{
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    auto values = column(database,
        "SELECT (SELECT count(*) FROM Media) || ' items, ' || (SELECT sum(duration) FROM Media) || ' s, ' "
        "|| (SELECT sum(fileSize) FROM Media) || ' bytes, ' || (SELECT count(*) FROM Sharing WHERE media IS NOT NULL "
        "AND serviceID IN ('Dropbox', 'Imgur')) || ' sharings'");
    sqlite3_close(database);
    return values.empty() ? "" : values.front();
}

}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Fixture fixture;
    SecretStore::setSharedBackend(SecretStore::fileBackend(fixture.folder / "Secrets.json"));
    double bestEngine = 1e12, bestPlain = 1e12;
    std::string engineResult, plainResult, bestSteps;
    for (int round = 0; round < rounds; ++round) {
        auto engineFile = fixture.copy("Engine.sqlite");
        auto plainFile = fixture.copy("Plain.sqlite");
        double engine = 0, plain = 0;
        std::string steps;
        if (round % 2 == 0) {
            engine = migrateThroughEngine(engineFile, steps);
            plain = migrateWithPlainSQL(plainFile, fixture.currentSchema);
        } else {
            plain = migrateWithPlainSQL(plainFile, fixture.currentSchema);
            engine = migrateThroughEngine(engineFile, steps);
        }
        if (engine < bestEngine)
            bestSteps = steps;
        std::printf("round %d: engine %.1f ms, plain SQL %.1f ms\n", round, engine, plain);
        bestEngine = std::min(bestEngine, engine);
        bestPlain = std::min(bestPlain, plain);
        engineResult = summary(engineFile);
        plainResult = summary(plainFile);
    }
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("migrating %d items 1.0.0 -> 2.6.0: plain SQL %.1f ms, engine %.1f ms (ratio %.2f, target <= 2) [load average %.2f %.2f %.2f]\n",
        itemCount, bestPlain, bestEngine, bestEngine / bestPlain, load[0], load[1], load[2]);
    std::printf("engine's best round by step (open, each step, then stamp/check/commit/checkpoint):\n%s", bestSteps.c_str());
    std::printf("engine result: %s\nplain result:  %s\n", engineResult.c_str(), plainResult.c_str());
    return engineResult == plainResult ? 0 : 1;
}
