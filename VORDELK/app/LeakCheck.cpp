// Pinning of the loaded shared libraries for the leak check at exit of the sanitizer build.
#include "app/LeakCheck.h"

// GCC says AddressSanitizer is on with __SANITIZE_ADDRESS__, Clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VORDELK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORDELK_LEAK_CHECK 1
#endif
#endif

#ifdef VORDELK_LEAK_CHECK

#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace {
int collectLibraryPath(dl_phdr_info* info, size_t, void* paths)
{
    // The program itself has an empty name; the kernel's vDSO has no file and is never unloaded.
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        static_cast<std::vector<std::string>*>(paths)->push_back(info->dlpi_name);
    return 0;
}
}

void keepLibrariesLoadedUntilExit()
{
    // The paths first, then the dlopen calls: the loader's list is locked during the walk.
    std::vector<std::string> paths;
    dl_iterate_phdr(collectLibraryPath, &paths);
    // RTLD_NOLOAD finds the library already loaded; RTLD_NODELETE keeps it mapped after its
    // last dlclose. The handle is kept for good on purpose.
    for (const std::string& path : paths)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

#else

void keepLibrariesLoadedUntilExit() {}

#endif
