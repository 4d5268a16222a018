#pragma once

#include "Integration/Auth/Access.hpp"

#include <filesystem>
#include <string>

namespace integration {

// Where the cloud services live and who the application is at each: read at run
// time from "Integrations.json" in the configuration folder, never compiled in.
// A service without a client id is not configured.
//
//   { "redirectBase": "http://127.0.0.1:0",
//     "Dropbox": { "clientID": "…", "clientSecret": "…", "web": "https://…", "oauthAPI": "…", "api": "…", "content": "…" },
//     "GoogleDrive": { "clientID": "…", "clientSecret": "…", "accounts": "…", "api": "…" },
//     "Imgur": { "clientID": "…", "clientSecret": "…", "api": "…" } }
struct Deployment {
    struct Dropbox {
        Access access;
        std::string web = "https://www.dropbox.com";
        std::string oauthAPI = "https://api.dropboxapi.com";
        std::string api = "https://api.dropboxapi.com";
        std::string content = "https://content.dropboxapi.com";
    } dropbox;
    struct GoogleDrive {
        Access access;
        std::string accounts = "https://accounts.google.com";
        std::string api = "https://www.googleapis.com";
    } googleDrive;
    struct Imgur {
        Access access;
        std::string api = "https://api.imgur.com";
    } imgur;
    // Base of the loopback redirect; port 0 takes any free port.
    std::string redirectBase = "http://127.0.0.1:0";

    // "$XDG_CONFIG_HOME/Tavro 2/Integrations.json" (default ~/.config).
    static std::filesystem::path defaultPath();
    // The file's values over the defaults; the defaults alone when it is missing or
    // unreadable. A file readable by group or others logs one warning.
    static Deployment read(const std::filesystem::path& path);

    // The deployment in force: read once from the default path on first use, or
    // the one a test put in. Any thread.
    static Deployment current();
    static void setCurrent(Deployment deployment);
};

}
