#include "archive/manifest.h"

#include "archive/Stacker.h"
#include "format/entry_header.h"
#include "format/package_rules.h"
#include "host/installer_ui.h"
#include "host/stored_text.h"

namespace archive {

std::string ManifestIdeSpec;
std::string ManifestFolderName;

namespace {

// The lines of the latest reading; they live until the next one.
std::optional<StringList> manifest_lines;

// Ends the text read even when the read throws: the walk is closed and the cursor restored
// before the error travels on to the caller.
class TextReadScope {
 public:
  TextReadScope() { host::Ui().SetBusyCursor(true); }
  ~TextReadScope() {
    CloseArchive();
    host::Ui().SetBusyCursor(false);
  }
  TextReadScope(const TextReadScope&) = delete;
  TextReadScope& operator=(const TextReadScope&) = delete;
};

}  // namespace

std::optional<StringList> ReadArchiveText(const std::string& archive_name,
                                          const std::string& entry_name) {
  TextReadScope scope;
  format::EntryHeader header{};
  if (!OpenArchive(archive_name, entry_name, header)) return std::nullopt;
  return format::SplitManifestLines(ReadEntryText(header));
}

void ReadManifest() {
  manifest_lines.reset();
  manifest_lines = ReadArchiveText(std::string(), format::kManifestName);
  if (!manifest_lines) return;
  // A value that no line gives keeps what an earlier reading set. The lines are read by their
  // columns as stored; the values are decoded, as the entries' names are.
  const format::ManifestValues values = format::ParseManifestLines(*manifest_lines);
  if (values.ide_spec) ManifestIdeSpec = host::DecodeStoredText(*values.ide_spec, ArchiveCodePage());
  if (values.folder_name) {
    ManifestFolderName = host::DecodeStoredText(*values.folder_name, ArchiveCodePage());
  }
}

}  // namespace archive
