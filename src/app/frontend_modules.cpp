#include "app/frontend_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace cardioid {

namespace {

// Only these two places, found from the executable itself, are searched:
// never the current directory or a library path from the environment.
std::vector<std::filesystem::path> ModulePlaces() {
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path dir = binary.parent_path();
  return {dir, (dir / CARDIOID_MODULE_DIR).lexically_normal()};
}

}  // namespace

std::variant<const FrontendModule*, std::string> LoadFrontendModule(const std::string& name) {
  const auto entry = LoadModuleEntry(name, kFrontendModuleSymbol);
  if (const auto* why = std::get_if<std::string>(&entry)) return *why;
  return static_cast<const FrontendModule*>(std::get<const void*>(entry));
}

std::variant<const void*, std::string> LoadModuleEntry(const std::string& name,
                                                       const char* symbol) {
  const std::string file = "cardioid-" + name + ".so";
  std::string tried;
  for (const std::filesystem::path& place : ModulePlaces()) {
    const std::filesystem::path path = place / file;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // Kept loaded to the end: the frontend's code lives there.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::string(dlerror());
    const void* entry = dlsym(module, symbol);
    if (entry == nullptr) return path.string() + " is not a module of this program";
    return entry;
  }
  return file + " is not installed (looked in " + tried + ")";
}

}  // namespace cardioid
