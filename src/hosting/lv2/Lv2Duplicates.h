// lilv takes the first bundle on the LV2 path that declares a URI and
// ignores the others; a render by URI says which it took when there are
// others, so a user never hears one plug-in thinking it is another.
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

namespace hosting {

// The folder of the bundle the plug-in was taken from, links resolved.
std::string bundleFolderOf(const LilvPlugin* plugin);

// The folders of the bundles on the LV2 path, other than the one the plug-in
// was taken from, that declare its URI too.
std::vector<std::string> otherBundlesDeclaring(const LilvPlugin* taken);

}  // namespace hosting
