/*
 * Finds the bundle folders on the LV2 search path that declare the same plug-in URI as the bundle
 * lilv loaded it from. The search path comes from LV2_PATH or the default and is split on colons.
 * Each subfolder is resolved with realPath and compared with the taken plug-in's folder. Each
 * remaining folder is tested first by a text search of its manifest and then by loading it alone
 * into a fresh lilv world.
 */
#include "hosting/lv2/Lv2Duplicates.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "hosting/FileBytes.h"
#include "hosting/lv2/Lv2World.h"

namespace hosting {

namespace {

namespace fs = std::filesystem;

// lilv's own path when LV2_PATH is not set, as Debian builds it.
constexpr const char* kDefaultPath = "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2";
// 1 MiB, passed to readFileBytes; any exception it throws makes declares answer false.
constexpr std::size_t kMaxManifestBytes = 1u << 20;

std::vector<fs::path> searchedFolders() {
    const char* given = std::getenv("LV2_PATH");
    std::istringstream path(given != nullptr ? given : kDefaultPath);
    std::vector<fs::path> folders;
    for (std::string folder; std::getline(path, folder, ':');) {
        // Only a leading "~/" is expanded, using HOME, so "~/.lv2" with HOME=/home/u becomes
        // "/home/u/.lv2"; with HOME unset the folder is skipped rather than searched literally.
        if (folder.rfind("~/", 0) == 0) {
            const char* home = std::getenv("HOME");
            if (home == nullptr) continue;
            folder = home + folder.substr(1);
        }
        // Empty pieces, as from "a::b" or a trailing colon, are dropped.
        if (!folder.empty()) folders.emplace_back(folder);
    }
    return folders;
}

// Whether the bundle, read by itself, declares the URI. Its manifest must at
// least hold the URI's last part, however it abbreviates the rest.
bool declares(const fs::path& bundle, const std::string& uri) {
    const std::string lastPart = uri.substr(uri.find_last_of("/#:") + 1);
    try {
        const std::vector<unsigned char> manifest =
            readFileBytes((bundle / "manifest.ttl").string(), "manifest", kMaxManifestBytes);
        // The cheap text check comes first, so a bundle whose manifest lacks the last part is
        // rejected without loading a world.
        if (std::string(manifest.begin(), manifest.end()).find(lastPart) == std::string::npos) return false;
    } catch (const std::exception&) {
        return false;
    }
    // A world of its own, so the answer depends on this bundle alone and not on the others on the
    // path.
    Lv2World alone;
    // The folder URI is given a trailing slash, as lilv expects for a bundle.
    const Lv2Node folder(lilv_new_file_uri(alone.get(), nullptr, (bundle.string() + "/").c_str()));
    lilv_world_load_bundle(alone.get(), folder.get());
    const Lv2Node wanted = alone.uri(uri.c_str());
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(alone.get()), wanted.get()) != nullptr;
}

}  // namespace

std::string bundleFolderOf(const LilvPlugin* plugin) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
    // When the bundle URI gives no path, the folder is empty.
    const std::string folder = path != nullptr ? realPath(path) : "";
    lilv_free(path);
    return folder;
}

std::vector<std::string> otherBundlesDeclaring(const LilvPlugin* taken) {
    const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(taken));
    const std::string takenFolder = bundleFolderOf(taken);
    std::vector<std::string> others;
    for (const fs::path& folder : searchedFolders()) {
        std::error_code error;
        // A missing or unreadable folder sets error and yields no entries instead of throwing.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            std::error_code unreadable;
            // An entry whose type cannot be read counts as not a directory.
            if (!entry.is_directory(unreadable)) continue;
            const std::string bundle = realPath(entry.path().string());
            // Both sides went through realPath, so a link to the taken bundle is not reported as
            // another.
            if (bundle == takenFolder || !declares(bundle, uri)) continue;
            // A folder reached twice, through two path entries or links, is listed once.
            if (std::find(others.begin(), others.end(), bundle) == others.end()) others.push_back(bundle);
        }
    }
    return others;
}

}  // namespace hosting
