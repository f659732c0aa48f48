// The memory this process holds in RAM now (its resident set), to see a
// plug-in's memory grow.
#pragma once

namespace validate {

// In bytes; 0 where the system does not say.
long long residentBytes();

}  // namespace validate
