/*
 * Finds the GUI shared library beside the running executable or in a lib/ringlet directory one
 * level up, loads it and runs its entry function with the process's own arguments, returning that
 * function's result. Candidates are tried in order. A missing file is skipped silently. A load
 * failure or a missing entry symbol is collected, and the collected reasons are printed only if no
 * candidate works.
 */
#include "fullinstance.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{

constexpr const char *kGuiLibrary = "libringlet_gui.so";
constexpr const char *kEntry = "ringlet_gui_main";

std::string executableDir()
{
    char path[PATH_MAX];
    // readlink does not add a terminating NUL, so one byte is kept spare and the returned length
    // builds the string; if the link cannot be read, the current directory is used instead.
    const ssize_t len = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (len <= 0)
        return ".";
    std::string exe(path, static_cast<std::size_t>(len));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

} // namespace

int runFullInstance(int argc, char **argv)
{
    const std::string dir = executableDir();
    std::string errors;
    for (const std::string &candidate : { dir + "/" + kGuiLibrary, dir + "/../lib/ringlet/" + kGuiLibrary }) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here and is
        // reported through dlerror rather than later in the run.
        void *library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            errors += std::string("\n  ") + ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char **);
        auto entry = reinterpret_cast<Entry>(::dlsym(library, kEntry));
        if (!entry) {
            errors += "\n  " + candidate + ": no " + kEntry;
            continue;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "ringlet: cannot load the windows (%s beside %s or in %s/../lib/ringlet)%s\n",
        kGuiLibrary, dir.c_str(), dir.c_str(), errors.c_str());
    return 1;
}
