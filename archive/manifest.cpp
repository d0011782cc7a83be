#include "archive/manifest.h"

#include "archive/Stacker.h"
#include "format/entry_header.h"
#include "format/package_rules.h"
#include "host/installer_ui.h"
#include "host/stored_text.h"

namespace archive {
namespace {

// Ends the text read even when the read throws: the walk is closed and the cursor restored
// before the error travels on to the caller.
class TextReadScope {
 public:
  explicit TextReadScope(Reader& reader) : reader_(reader) { host::Ui().SetBusyCursor(true); }
  ~TextReadScope() {
    reader_.Close();
    host::Ui().SetBusyCursor(false);
  }
  TextReadScope(const TextReadScope&) = delete;
  TextReadScope& operator=(const TextReadScope&) = delete;

 private:
  Reader& reader_;
};

Manifest* const g_manifest = new Manifest();

}  // namespace

Manifest& TheManifest() { return *g_manifest; }

std::optional<StringList> ReadArchiveText(Reader& reader, const std::string& archive_name,
                                          const std::string& entry_name) {
  TextReadScope scope(reader);
  format::EntryHeader header{};
  if (!reader.Open(archive_name, entry_name, header)) return std::nullopt;
  return format::SplitManifestLines(reader.ReadText(header));
}

std::optional<StringList> ReadArchiveText(const std::string& archive_name,
                                          const std::string& entry_name) {
  return ReadArchiveText(TheReader(), archive_name, entry_name);
}

void ReadManifest(Reader& reader, Manifest& manifest) {
  manifest.lines.reset();
  manifest.lines = ReadArchiveText(reader, std::string(), format::kManifestName);
  if (!manifest.lines) return;
  // A value that no line gives keeps what an earlier reading set. The lines are read by their
  // columns as stored; the values are decoded, as the entries' names are.
  const format::ManifestValues values = format::ParseManifestLines(*manifest.lines);
  if (values.ide_spec) {
    manifest.ManifestIdeSpec = host::DecodeStoredText(*values.ide_spec, reader.code_page());
  }
  if (values.folder_name) {
    manifest.ManifestFolderName = host::DecodeStoredText(*values.folder_name, reader.code_page());
  }
}

void ReadManifest() { ReadManifest(TheReader(), TheManifest()); }

}  // namespace archive
