// A CLAP file that fails a host in one way, chosen when it is built
// (CLAP_FIXTURE); it says on stderr which of its functions the host called,
// so a test sees what was called after a refusal. None makes a plug-in.
#include <cstdio>
#include <cstring>

#include "clap/Clap.h"

namespace {

enum class Fixture {
    VersionZero,  // an entry of CLAP 0.x, from before the stable interface
    VersionTwo,  // an entry of a future major version
    InitFails,  // init answers false: nothing else may be called, not even deinit
    NoFactory,  // no plug-in factory
    CreatesNothing,  // one plug-in, which the factory never makes
    TwoPlugins,  // two plug-ins, which the factory never makes
};
constexpr Fixture kFixture = Fixture::CLAP_FIXTURE;

constexpr clap::Version entryVersion() {
    if (kFixture == Fixture::VersionZero) return {0, 9, 0};
    if (kFixture == Fixture::VersionTwo) return {2, 0, 0};
    return clap::kVersion;
}

const char* const kFeatures[] = {"instrument", nullptr};
const clap::PluginDescriptor kDescriptors[] = {
    {clap::kVersion, "test.fixture.one", "One", "", "", "", "", "1.0.0", "", kFeatures},
    {clap::kVersion, "test.fixture.two", "Two", "", "", "", "", "1.0.0", "", kFeatures},
};

std::uint32_t CLAP_CALL pluginCount(const clap::PluginFactory*) { return kFixture == Fixture::TwoPlugins ? 2 : 1; }

const clap::PluginDescriptor* CLAP_CALL pluginDescriptor(const clap::PluginFactory* factory, std::uint32_t index) {
    return index < pluginCount(factory) ? &kDescriptors[index] : nullptr;
}

const clap::Plugin* CLAP_CALL createPlugin(const clap::PluginFactory*, const clap::Host*, const char* id) {
    std::fprintf(stderr, "fixture: create %s\n", id != nullptr ? id : "(null)");
    return nullptr;
}

const clap::PluginFactory kFactory{pluginCount, pluginDescriptor, createPlugin};

bool CLAP_CALL init(const char*) {
    std::fprintf(stderr, "fixture: init\n");
    return kFixture != Fixture::InitFails;
}

void CLAP_CALL deinit() { std::fprintf(stderr, "fixture: deinit\n"); }

const void* CLAP_CALL factory(const char* id) {
    std::fprintf(stderr, "fixture: factory %s\n", id);
    return kFixture != Fixture::NoFactory && std::strcmp(id, clap::kPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace

CLAP_EXPORT const clap::PluginEntry clap_entry{entryVersion(), init, deinit, factory};
