// The instruction-set paths of the voices, chosen for a plug-in library
// through the environment before it is loaded.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testhost {

// A name no path has makes the plug-ins choose for themselves again.
inline void setVoicePath(const char* name) {
#if defined(_WIN32)
    _putenv((std::string("QUORVEL_VOICE_PATH=") + name).c_str());
#else
    setenv("QUORVEL_VOICE_PATH", name, 1);
#endif
}

// The paths this processor runs; the plug-ins fall back from the others.
inline std::vector<const char*> runnablePaths() {
    __builtin_cpu_init();
    std::vector<const char*> paths{"sse2"};
    if (__builtin_cpu_supports("avx2")) paths.push_back("avx2");
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) paths.push_back("avx512");
    return paths;
}

}  // namespace testhost
