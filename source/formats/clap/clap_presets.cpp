#include "formats/clap/clap_presets.h"

#include <cstring>
#include <string>

#include "formats/clap/clap_identity.h"
#include "plugin/program_bank.h"

namespace dvq {
namespace {

const clap_preset_discovery_provider_descriptor providerDescriptor = {
    CLAP_VERSION, kClapPresetProviderId, "Gmk-5804-DVQ factory programs", "Gmk"};

const char* const kLoadKeys[kNumPrograms] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

struct Provider {
    clap_preset_discovery_provider record;
    const clap_preset_discovery_indexer* indexer;
};

const clap_preset_discovery_indexer* indexerOf(const clap_preset_discovery_provider* provider) {
    return static_cast<const Provider*>(provider->provider_data)->indexer;
}

bool CLAP_ABI providerInit(const clap_preset_discovery_provider* provider) {
    const clap_preset_discovery_indexer* indexer = indexerOf(provider);
    const clap_preset_discovery_location location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory programs",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer->declare_location && indexer->declare_location(indexer, &location);
}

void CLAP_ABI providerDestroy(const clap_preset_discovery_provider* provider) {
    delete static_cast<Provider*>(provider->provider_data);
}

bool CLAP_ABI providerMetadata(const clap_preset_discovery_provider*, std::uint32_t kind, const char* location,
                               const clap_preset_discovery_metadata_receiver* receiver) {
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location || !receiver || !receiver->begin_preset)
        return false;
    const clap_universal_plugin_id plugin = {"clap", kClapPluginId};
    try {
        for (int p = 0; p < kNumPrograms; ++p) {
            if (!receiver->begin_preset(receiver, listedFactoryProgramName(p).c_str(), kLoadKeys[p])) break;
            if (receiver->add_plugin_id) receiver->add_plugin_id(receiver, &plugin);
            if (receiver->set_flags) receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        }
    } catch (...) {
        return false;
    }
    return true;
}

const void* CLAP_ABI providerExtension(const clap_preset_discovery_provider*, const char*) { return nullptr; }

std::uint32_t CLAP_ABI factoryCount(const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* CLAP_ABI factoryDescriptor(const clap_preset_discovery_factory*,
                                                                           std::uint32_t index) {
    return index == 0 ? &providerDescriptor : nullptr;
}

const clap_preset_discovery_provider* CLAP_ABI factoryCreate(const clap_preset_discovery_factory*,
                                                             const clap_preset_discovery_indexer* indexer,
                                                             const char* id) {
    if (!indexer || !id || std::strcmp(id, kClapPresetProviderId) != 0) return nullptr;
    try {
        auto* provider = new Provider{{&providerDescriptor, nullptr, providerInit, providerDestroy, providerMetadata,
                                       providerExtension},
                                      indexer};
        provider->record.provider_data = provider;
        return &provider->record;
    } catch (...) {
        return nullptr;
    }
}

const clap_preset_discovery_factory factory = {factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

const clap_preset_discovery_factory* clapPresetDiscoveryFactory() { return &factory; }

int clapPresetProgram(std::uint32_t kind, const char* location, const char* loadKey) {
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location || !loadKey) return -1;
    for (int p = 0; p < kNumPrograms; ++p)
        if (std::strcmp(loadKey, kLoadKeys[p]) == 0) return p;
    return -1;
}

}  // namespace dvq
