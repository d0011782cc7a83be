#include "tools/setup-pack/tree/tree_archive.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include "archive/Stacker.h"
#include "format/package_block.h"
#include "format/package_rules.h"
#include "host/files.h"
#include "host/host_error.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/text/archive_text.h"
#include "tools/setup-pack/tree/page_buffer.h"

namespace setup_pack {
namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

// The folder's own id.txt, read as the installer reads the entry (the first one the manifest
// read finds, its first 10,000 bytes); none when there is none. A folder of that name reads as
// an empty manifest.
std::optional<format::ManifestValues> OwnManifestOf(const std::vector<TreeItem>& items) {
  for (const TreeItem& item : items) {
    if (!format::IsManifestEntry(item.name)) continue;
    if (item.is_folder) return format::ManifestValues{};
    try {
      host::InputFile file = host::InputFile::OpenReadOnly(host::FromNativePath(item.source_path));
      std::string text(static_cast<size_t>(archive::kMaxTextSize), '\0');
      text.resize(file.Read(text.data(), text.size()));
      return format::ParseManifestText(text);
    } catch (const host::HostError& error) {
      throw ToolError(error.what());
    }
  }
  return std::nullopt;
}

// An option and the folder's id.txt must say the same.
void RequireAgreement(const std::optional<std::string>& option, const char* option_name,
                      const std::optional<std::string>& value, char key,
                      std::vector<std::string>& problems) {
  if (!option || value == option) return;
  problems.push_back(std::string("the folder's id.txt ") +
                     (value ? "says " + std::string(1, key) + " = \"" + *value + "\""
                            : "has no " + std::string(1, key) + " value") +
                     ", but " + option_name + " says \"" + *option +
                     "\"; give the option that agrees, or leave id.txt out of the folder");
}

// The id.txt made from the options, placed among the top-level items in name order, as a scanned
// one would be; its date is that of the newest item, so that the same folder gives the same
// bytes.
void AddMadeManifest(const ManifestOptions& manifest, std::vector<TreeItem>& items) {
  TreeItem made;
  made.name = format::kManifestName;
  made.attributes = 0x20;  // the archive bit, as a file just written has it
  for (const TreeItem& item : items) made.modified = std::max(made.modified, item.modified);
  std::string text;
  if (manifest.target) text += format::ManifestLineOf('S', "target:", *manifest.target);
  if (manifest.folder) text += format::ManifestLineOf('D', "folder:", *manifest.folder);
  made.size = text.size();
  made.made_data = std::move(text);
  const auto after = std::find_if(items.begin(), items.end(), [&](const TreeItem& item) {
    return item.name.find('\\') == std::string::npos && item.name > made.name;
  });
  items.insert(after, std::move(made));
}

// The texts the package stores, besides the names: whether Windows-1252 spells them all.
bool FitsWindows1252(const std::vector<std::string>& texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
    return host::EncodeStoredText(text, format::CodePage::kWindows1252).has_value();
  });
}

// Windows-1252 when it spells every name, the caption and the manifest's values; UTF-8 otherwise.
// The folder's own id.txt is UTF-8 text: a value of it beyond ASCII makes the package UTF-8, so
// that the installer decodes it as it was written.
format::CodePage ChooseCodePage(const TreeArchivePlan& plan,
                                 const std::optional<std::string>& caption,
                                 const format::ManifestValues& values, bool own_manifest) {
  std::vector<std::string> texts;
  for (const TreeItem& item : plan.items) {
    if (!item.made_data) texts.push_back(item.name);
  }
  if (caption) texts.push_back(*caption);
  for (const std::optional<std::string>& value : {values.ide_spec, values.folder_name}) {
    if (!value) continue;
    if (own_manifest && host::EncodeStoredText(*value, format::CodePage::kWindows1252) != *value) {
      return format::CodePage::kUtf8;
    }
    texts.push_back(*value);
  }
  return FitsWindows1252(texts) ? format::CodePage::kWindows1252 : format::CodePage::kUtf8;
}

// Stores every name (and the id.txt made from the options) in the plan's code page; a name longer
// than an entry holds once stored is refused.
void StoreNames(TreeArchivePlan& plan) {
  for (TreeItem& item : plan.items) {
    item.stored_name = host::EncodeStoredText(item.name, plan.code_page).value_or(item.name);
    if (item.made_data) {
      item.made_data = host::EncodeStoredText(*item.made_data, plan.code_page).value_or(*item.made_data);
      item.size = item.made_data->size();
    }
    if (item.stored_name.size() > format::kMaxPathLength) {
      plan.problems.push_back("\"" + item.source_path + "\": its name is " +
                              std::to_string(item.stored_name.size()) + " bytes long once stored (" +
                              CodePageDescription(plan.code_page) +
                              "); an entry name holds at most " + format::kMaxPathLengthText.text);
    }
  }
}

// The manifest's values as the package will hold them: the folder's id.txt checked against the
// options, or one made from them.
format::ManifestValues SettleManifest(const ManifestOptions& manifest, TreeArchivePlan& plan) {
  if (manifest.target) {
    if (const std::optional<std::string> problem = format::IdeSpecProblem(*manifest.target)) {
      plan.problems.push_back("--target: " + *problem);
    }
  }
  if (manifest.folder) {
    if (const std::optional<std::string> problem = format::FolderNameProblem(*manifest.folder)) {
      plan.problems.push_back("--folder: " + *problem);
    }
  }
  if (const std::optional<format::ManifestValues> own = OwnManifestOf(plan.items)) {
    RequireAgreement(manifest.target, "--target", own->ide_spec, 'S', plan.problems);
    RequireAgreement(manifest.folder, "--folder", own->folder_name, 'D', plan.problems);
    return *own;
  }
  if (!manifest.target && !manifest.folder) return format::ManifestValues{};
  AddMadeManifest(manifest, plan.items);
  return format::ManifestValues{manifest.target, manifest.folder};
}

void WarnAboutUnknownParts(const std::vector<TreeItem>& items) {
  for (const TreeItem& item : items) {
    if (item.name.find('\\') != std::string::npos) continue;
    const bool known = item.is_folder ? format::IsKnownPart(format::PartOf(item.name))
                                      : format::IsManifestName(item.name);
    if (!known) {
      std::cerr << "setup-pack: warning: \"" << item.source_path << "\" "
                << format::kExtractedByNoJobText.text << '\n';
    }
  }
}

void WriteFileEntry(archive::ArchiveWriter& writer, const archive::EntrySpec& spec,
                    const TreeItem& item, PageBuffer& buffer) {
  if (item.made_data) {
    writer.AddFile(spec, *item.made_data);
    return;
  }
  try {
    host::InputFile file = host::InputFile::OpenReadOnly(host::FromNativePath(item.source_path));
    writer.BeginFile(spec, static_cast<int32_t>(item.size));
    uint64_t remaining = item.size;
    while (remaining > 0) {
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(remaining, buffer.size()));
      const size_t got = file.Read(buffer.data(), wanted);
      if (got == 0) break;
      writer.WriteData(buffer.data(), got);
      remaining -= got;
    }
    if (remaining != 0 || file.Read(buffer.data(), 1) != 0) {
      throw ToolError("\"" + item.source_path + "\" changed size while it was being packed");
    }
    writer.EndFile();
  } catch (const host::HostError& error) {
    throw ToolError(error.what());
  }
}

}  // namespace

TreeArchivePlan PlanTreeArchive(const std::string& native_root, const ManifestOptions& manifest,
                                const std::optional<std::string>& caption) {
  TreeArchivePlan plan;
  TreeScan scan = ScanTree(native_root);
  plan.items = std::move(scan.items);
  plan.problems = std::move(scan.problems);
  const bool own_manifest = OwnManifestOf(plan.items).has_value();
  const format::ManifestValues values = SettleManifest(manifest, plan);
  for (const std::optional<std::string>& value : {values.ide_spec, values.folder_name}) {
    if (own_manifest && value && !host::EncodeStoredText(*value, format::CodePage::kUtf8)) {
      plan.problems.push_back("the folder's id.txt holds a value that is not UTF-8 text (\"" +
                              NameForMessage(*value) + "\"); save id.txt as UTF-8");
    }
  }
  plan.code_page = ChooseCodePage(plan, caption, values, own_manifest);
  StoreNames(plan);
  const std::string library_folder = values.folder_name.value_or("");
  for (const TreeItem& item : plan.items) {
    if (const std::optional<std::string> problem =
            format::TypicalDestinationProblem(item.name, library_folder)) {
      plan.problems.push_back("\"" + item.source_path + "\" " + *problem);
    }
    plan.archive_size += static_cast<int64_t>(format::kEntryHeaderSize);
    if (!item.is_folder) plan.archive_size += static_cast<int64_t>(item.size);
  }
  if (plan.archive_size > format::kArchiveCapacity) {
    plan.problems.push_back("the archive of \"" + native_root + "\" would be " +
                            std::to_string(plan.archive_size) +
                            " bytes; the package block holds at most " +
                            std::to_string(format::kArchiveCapacity));
  }
  WarnAboutUnknownParts(plan.items);
  return plan;
}

void WriteTreeArchive(const TreeArchivePlan& plan, uint32_t key,
                      const archive::ArchiveWriter::Sink& sink) {
  archive::ArchiveWriter writer(key, archive::kInstallerBlockStreamLength, sink);
  archive::SeedGenerator seeds;
  PageBuffer buffer(kReadBufferSize);
  for (const TreeItem& item : plan.items) {
    archive::EntrySpec spec;
    spec.name = item.stored_name;
    spec.attributes = item.attributes;
    spec.modified = item.modified;
    spec.seeds = seeds.Next();
    if (item.is_folder) {
      writer.AddFolder(spec);
    } else {
      WriteFileEntry(writer, spec, item, buffer);
    }
  }
}

std::vector<uint8_t> TreeArchiveBytes(const TreeArchivePlan& plan, uint32_t key) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(plan.archive_size));
  WriteTreeArchive(plan, key, [&bytes](const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  return bytes;
}

}  // namespace setup_pack
