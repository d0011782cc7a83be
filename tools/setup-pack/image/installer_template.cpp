/*
 * Loads an installer program through a read-only mapping of its file and checks that it holds
 * exactly one package block and one settings record outside the archive area. It copies the
 * block's head and the settings record into memory, and notes the PE signature, the resource
 * section and the manifest's execution level. The setters change only those in-memory copies.
 * WriteTo gathers the archive first, puts its check into a copy of the settings record, and
 * collects overlays for the settings fields, the execution level and the signature's directory
 * entry. It then streams the image through ComposeInstaller into a PendingOutput that is renamed
 * into place only after the whole image is written.
 */
#include "tools/setup-pack/image/installer_template.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include "format/package_block.h"
#include "format/package_check.h"
#include "host/files.h"
#include "host/host_error.h"
#include "host/unicode_text.h"
#include "tools/setup-pack/base/tool_error.h"
#include "tools/setup-pack/image/execution_level.h"
#include "tools/setup-pack/image/image_composer.h"
#include "tools/setup-pack/image/output_file.h"
#include "tools/setup-pack/image/package_image.h"
#include "tools/setup-pack/text/archive_text.h"

namespace setup_pack {
namespace {

// The settings fields that a build sets (job, key and the archive's check); the marker is the
// template's.
constexpr size_t kSettingsFieldsOffset = offsetof(format::SettingsRecord, job);

// Returns the only offset found; none throws as "not an installer", and two or more throw with the
// count, e.g. "2 times".
size_t CheckUnique(const std::vector<size_t>& found, const std::string& what,
                   const std::string& path) {
  if (found.empty()) {
    throw ToolError("\"" + path + "\" has no " + what +
                    " (its marker was not found); is it an installer program?");
  }
  if (found.size() > 1) {
    throw ToolError("\"" + path + "\" holds the marker of the " + what + " " +
                    std::to_string(found.size()) + " times; it must occur exactly once");
  }
  return found.front();
}

// Sets the execution level in every manifest among `resources`.
void SetManifestLevel(std::vector<Resource>& resources, const std::string& level) {
  for (Resource& resource : resources) {
    if (resource.type.id != kResourceTypeManifest) continue;
    const size_t size = resource.data.size();
    // The last two arguments, which Load uses for the archive area's start and end, both lie at
    // the data's end here, so no part of the manifest is skipped.
    const std::optional<ExecutionLevelField> field =
        FindExecutionLevel(resource.data.data(), size, size, size);
    if (!field) continue;
    // The bytes are requested at the size of the field found, so the copy writes over that field
    // in place.
    const std::vector<uint8_t> bytes = ExecutionLevelBytes(level, field->size);
    std::copy(bytes.begin(), bytes.end(),
              resource.data.begin() + static_cast<ptrdiff_t>(field->offset));
  }
}

// A name that cannot be turned into UTF-16 gives an empty string instead of an error, so the
// version information still gets built.
std::u16string Utf16OrEmpty(const std::string& native) {
  return host::NativeToUtf16(native).value_or(std::u16string());
}

}  // namespace

InstallerTemplate InstallerTemplate::Load(const std::string& native_path) {
  InstallerTemplate image;
  image.path_ = native_path;
  image.file_ = MapInput(native_path);
  image.file_size_ = image.file_.size();
  const uint8_t* const bytes = image.file_.data();
  // ReadPeLayout sees at most kPeHeadBytes; a file shorter than that passes its whole size.
  const size_t head_size = std::min(format::kPeHeadBytes, image.file_size_);
  image.layout_ = ReadPeLayout(bytes, head_size);
  const format::PeLayout* const pe = image.layout_ ? &*image.layout_ : nullptr;
  // Markers inside the block's archive area are not counted, so archive bytes that happen to spell
  // a marker cannot make the block look duplicated.
  const MarkerOffsets markers = FindMarkersOutsideTheArea(bytes, image.file_size_, pe);
  const size_t block_offset = CheckUnique(markers.package_blocks, "package block", native_path);
  // The block FindPackageBlock accepts must start at the sole marker. Otherwise the message
  // reports the capacity field (0 when the file ends before the head) and the capacity expected
  // (kArchiveCapacity when the field holds no valid capacity).
  if (!markers.block || markers.block->offset != block_offset) {
    const uint32_t capacity = block_offset + format::kPackageHeadSize <= image.file_size_
                                  ? format::StoredCapacity(bytes + block_offset)
                                  : 0;
    const size_t expected = IsBlockCapacity(capacity)
                                ? capacity
                                : static_cast<size_t>(format::kArchiveCapacity);
    throw ToolError("the package block of \"" + native_path +
                    "\" is not whole: its capacity field says " + std::to_string(capacity) +
                    " and " + std::to_string(image.file_size_ - block_offset) +
                    " bytes follow its marker; expected a capacity of " +
                    std::to_string(expected) + " and " +
                    std::to_string(format::kPackageHeadSize + expected) +
                    " bytes, in the file or in the memory of its section");
  }
  image.block_ = *markers.block;
  // A block may be whole while later sections' data is missing; such a file is still refused.
  if (pe && pe->raw_end() > image.file_size_) {
    throw ToolError("the package block of \"" + native_path +
                    "\" is not whole: the file ends at byte " + std::to_string(image.file_size_) +
                    ", before the end of its sections' data at byte " +
                    std::to_string(pe->raw_end()) + " (a copy cut short looks like this)");
  }
  // Later calls to SetCaption change only this copy; the template's bytes stay untouched.
  std::memcpy(image.block_head_.data(), bytes + block_offset, image.block_head_.size());
  image.settings_offset_ = CheckUnique(markers.settings_records, "settings record", native_path);
  // This bound is checked before SetSettingsRecordSize reads the record's header, so that read
  // stays inside the file.
  if (image.settings_offset_ + sizeof(format::SettingsRecord) > image.file_size_) {
    throw ToolError("the settings record of \"" + native_path + "\" is cut short");
  }
  // A settings record of version 1 has no room for the package's code page.
  if (format::SettingsRecordSize(bytes + image.settings_offset_) !=
      sizeof(format::SettingsRecord)) {
    throw ToolError("\"" + native_path + "\" is an installer program of an earlier version, " +
                    "whose settings record holds no code page; build from the Setup.exe of " +
                    "this version");
  }
  std::memcpy(image.settings_record_.data(), bytes + image.settings_offset_,
              image.settings_record_.size());
  // For a file that is no PE image, pe_ and resources_ stay empty, so signature_size() is 0 and
  // resources_can_grow() is false.
  if (pe) image.pe_ = ReadPeSignature(*pe, image.file_size_);
  if (pe) image.resources_ = FindResourceSection(*pe);
  if (image.resources_can_grow()) {
    // The error is rethrown with the template's path in front.
    try {
      image.template_resources_ =
          ReadSectionResources(*pe, *image.resources_, bytes, image.file_size_);
    } catch (const ToolError& error) {
      throw ToolError("\"" + native_path + "\": " + error.what());
    }
  }
  // The search for the execution level skips the range from the archive's start to the end of the
  // stored area.
  const size_t area = block_offset + format::kPackageHeadSize;
  image.level_ =
      FindExecutionLevel(bytes, image.file_size_, area, block_offset + image.block_.stored);
  return image;
}

void InstallerTemplate::SetCaption(const std::string& stored_caption) {
  format::StoreCaption(block_head_.data(), stored_caption);
}

format::CodePage InstallerTemplate::code_page() const {
  return format::CodePageOf(format::StoredCodePage(settings_record_.data()))
      .value_or(format::CodePage::kSystemAnsi);
}

void InstallerTemplate::SetCodePage(format::CodePage code_page) {
  format::StoreCodePage(settings_record_.data(), static_cast<uint32_t>(code_page));
}

std::string InstallerTemplate::caption() const {
  return format::StoredCaption(block_head_.data());
}

void InstallerTemplate::SetVendorResources(const std::optional<Icon>& icon,
                                           const VersionInfo& version) {
  // Each call starts again from the template's resources, so calling it twice does not apply
  // vendor changes twice.
  built_resources_ = template_resources_;
  ApplyVendorResources(*built_resources_, icon, version);
}

uint32_t InstallerTemplate::stored_job() const {
  return format::StoredJob(settings_record_.data());
}

void InstallerTemplate::SetJob(format::JobKind job) {
  format::StoreJob(settings_record_.data(), job);
}

void InstallerTemplate::SetKey(uint32_t key) { format::StoreKey(settings_record_.data(), key); }

uint32_t InstallerTemplate::signature_size() const { return pe_ ? pe_->table_size : 0; }

void InstallerTemplate::DropSignature() {
  // Without a signature there is nothing to drop, and drop_signature_ stays false.
  if (signature_size() == 0) return;
  // The table must start at or after both the block's stored area and the settings record, so
  // cutting it off loses neither.
  const size_t records_end = std::max(block_.offset + block_.stored,
                                      settings_offset_ + sizeof(format::SettingsRecord));
  if (!pe_->at_end(file_size_) || pe_->table_offset < records_end) {
    throw ToolError("the certificate table of \"" + path_ + "\" (" +
                    std::to_string(pe_->table_size) + " bytes at offset " +
                    std::to_string(pe_->table_offset) +
                    ") is not at the end of the image, where a signing tool puts it; it cannot "
                    "be cut off");
  }
  drop_signature_ = true;
}

size_t InstallerTemplate::WriteTo(const std::string& native_out,
                                  const ArchiveSource& archive) const {
  // The archive is gathered first: where the block's section ends, and so where every later
  // section's data lies, depends on its size.
  std::vector<uint8_t> archive_bytes;
  const size_t capacity = block_.capacity;
  archive([&](const uint8_t* data, size_t size) {
    // Written as a subtraction, because archive_bytes.size() never exceeds capacity. E.g. with
    // capacity 100 and 90 bytes gathered, a 20-byte chunk gives 20 > 10 and throws before any
    // output file exists.
    if (size > capacity - archive_bytes.size()) {
      throw ToolError("the archive grew beyond the package block while it was being written");
    }
    archive_bytes.insert(archive_bytes.end(), data, data + size);
  });
  // A local copy keeps WriteTo const and keeps one archive's check out of the template's state.
  std::array<uint8_t, sizeof(format::SettingsRecord)> settings = settings_record_;
  format::StoreArchiveCheck(settings.data(), format::CheckOfArchive(archive_bytes.data(),
                                                                      archive_bytes.size()));
  // The overlay runs from the job field to the record's end, so the marker bytes stay the
  // template's.
  std::vector<Overlay> overlays = {
      {settings_offset_ + kSettingsFieldsOffset,
       std::vector<uint8_t>(settings.begin() + kSettingsFieldsOffset, settings.end())}};
  // The stored job is used here, so a job set with SetJob decides the level.
  const std::string level = ExecutionLevelFor(static_cast<format::JobKind>(stored_job()));
  ImageTemplate image{file_.data(), file_size_, block_, layout_, std::nullopt};
  // With no new resources this stays at the file's end, so any level field found is overlaid.
  size_t resources_from = file_size_;
  if (built_resources_) {
    // built_resources_ is set only through SetVendorResources, which ApplyVendorSettings calls
    // only when resources can grow, so layout_ and resources_ are present here.
    const format::PeSection& section = layout_->sections[resources_->index];
    std::vector<Resource> resources = *built_resources_;
    SetManifestLevel(resources, level);
    image.resources = NewResources{resources_->index,
                                   WriteResourceDirectory(resources, section.virtual_address)};
    // A level field at or after this offset lies in the section being replaced; SetManifestLevel
    // already set it there.
    resources_from = section.raw_offset;
  }
  // A manifest among resources that are written anew has its level set there.
  if (level_ && level_->offset < resources_from) {
    overlays.push_back({level_->offset, ExecutionLevelBytes(level, level_->size)});
  }
  if (drop_signature_) {
    // The eight bytes are the security directory entry's address and size; image.end then stops
    // the output before the table.
    overlays.push_back({*pe_->security_entry_offset, std::vector<uint8_t>(8, 0)});
    image.end = pe_->table_offset;
  }
  try {
    // The output is opened only after the archive has fit. If composing throws, PendingOutput's
    // destructor deletes the temporary file.
    PendingOutput out(native_out);
    ComposeInstaller(image, std::move(overlays), block_head_.data(), archive_bytes.data(),
                     archive_bytes.size(),
                     [&out](const uint8_t* data, size_t size) { out.Write(data, size); });
    // The template's path is passed so the built installer takes the template's permissions.
    out.Commit(path_);
    return archive_bytes.size();
  } catch (const host::HostError& error) {
    throw ToolError(error.what());
  }
}

std::optional<std::string> CheckedCaption(const std::optional<std::string>& native_caption) {
  if (!native_caption) return std::nullopt;
  // This only checks that the text is UTF-8; whether the package's code page can spell it is
  // checked later by StoredCaptionText.
  if (!host::EncodeStoredText(*native_caption, format::CodePage::kUtf8)) {
    throw ToolError("the caption is not UTF-8 text");
  }
  return native_caption;
}

std::string StoredCaptionText(const std::string& caption, format::CodePage code_page) {
  const std::optional<std::string> stored = host::EncodeStoredText(caption, code_page);
  if (!stored) {
    throw ToolError("the caption cannot be written in the package's code page (" +
                    CodePageDescription(code_page) + ")");
  }
  // The limit counts stored bytes, not characters. E.g. 30 characters that each take two bytes in
  // the code page give 60 bytes and are refused.
  if (stored->size() > format::kMaxCaptionLength) {
    throw ToolError("the caption is " + std::to_string(stored->size()) + " bytes long once stored (" +
                    CodePageDescription(code_page) + "); the window shows at most 40");
  }
  return *stored;
}

namespace {

void ApplyVendorSettings(InstallerTemplate& image, const InstallerSettings& settings) {
  // For a template whose resources cannot grow, vendor options are an error; without them it goes
  // on, warning only when it has resources that will lack version information.
  if (!image.resources_can_grow()) {
    const std::string where = image.has_resources()
                                  ? " keeps its resources where they cannot grow (they must "
                                    "start its last section)"
                                  : " has no resources";
    if (settings.vendor_given) {
      throw ToolError("\"" + image.path() + "\"" + where +
                      ", so it cannot take an icon or version information; build from an "
                      "installer program (Setup.exe) of this version");
    }
    if (image.has_resources()) {
      std::cerr << "setup-pack: warning: \"" << image.path() << "\"" << where
                << "; the installer gets no version information\n";
    }
    return;
  }
  // The caption is decoded from the code page as set by now, and the output's file name is used,
  // not the template's.
  const VersionInfo version = InstallerVersionInfo(
      settings.vendor, Utf16OrEmpty(host::DecodeStoredText(image.caption(), image.code_page())),
      Utf16OrEmpty(NativeFileName(settings.out)), settings.tool_version);
  image.SetVendorResources(settings.vendor.icon, version);
}

}  // namespace

void ApplySettings(InstallerTemplate& image, const InstallerSettings& settings) {
  // The caption is stored in the package's code page: the template's own, when none is given,
  // is kept as the text it is.
  const std::string caption = settings.caption
                                  ? *settings.caption
                                  : host::DecodeStoredText(image.caption(), image.code_page());
  if (settings.code_page) image.SetCodePage(*settings.code_page);
  image.SetCaption(StoredCaptionText(caption, image.code_page()));
  if (settings.job) image.SetJob(*settings.job);
  image.SetKey(settings.key);
  ApplyVendorSettings(image, settings);
}

}  // namespace setup_pack
