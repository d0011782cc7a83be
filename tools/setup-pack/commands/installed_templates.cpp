/*
 * Builds the help text that lists the installer templates found in share\setup-pack two folder
 * levels above this program's own path, each with the Windows it runs on. When no template is
 * found, it says which folder was searched instead.
 */
#include "tools/setup-pack/commands/installed_templates.h"

#include "host/files.h"
#include "host/process.h"

namespace setup_pack {
namespace {

struct Template {
  const char* file;
  const char* runs_on;
};
constexpr Template kTemplates[] = {{"Setup-win32.exe", "runs on 32-bit and 64-bit Windows"},
                                   {"Setup-win64.exe", "runs on 64-bit Windows"}};

// The folder of the program's folder, in the file layer's spelling ("<prefix>" of
// "<prefix>\bin\setup-pack"); empty when the program's path is unknown.
std::string PrefixFolder() {
  std::string path = host::OwnProgramPath();
  // Two cuts remove the program's file name and then its folder: "X\bin\setup-pack" becomes "X". A
  // path with fewer than two separators gives empty.
  for (int level = 0; level < 2; ++level) {
    const size_t separator = path.find_last_of('\\');
    if (separator == std::string::npos) return std::string();
    path.resize(separator);
  }
  return path;
}

}  // namespace

std::string InstalledTemplatesText() {
  const std::string prefix = PrefixFolder();
  // An unknown program path gives no text at all, not the "none installed" line.
  if (prefix.empty()) return std::string();
  const std::string folder = prefix + "\\share\\setup-pack";
  std::string lines;
  for (const Template& installed : kTemplates) {
    const std::string path = folder + "\\" + installed.file;
    if (host::FileExists(path)) {
      lines += "  " + host::NativePath(path) + "   (" + installed.runs_on + ")\n";
    }
  }
  // The "none installed" line appears only when the folder was found but holds neither template.
  if (lines.empty()) {
    return "Installer templates: none installed beside this program (looked in " +
           host::NativePath(folder) + "); give a Setup.exe of a Windows build as TEMPLATE.\n";
  }
  return "Installer templates installed with this program (TEMPLATE):\n" + lines;
}

}  // namespace setup_pack
