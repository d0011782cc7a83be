// An installer program being turned into a built installer: the template's package block and
// settings record located and their new contents kept in memory, then the built image written out
// in one pass (see image_composer.h): the template's bytes, with the block's head and the
// settings record as set here and the archive in the archive area. The template is read once,
// through a read-only view of its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/code_page.h"
#include "format/package_block.h"
#include "format/settings_record.h"
#include "host/mapped_file.h"
#include "tools/setup-pack/image/authenticode.h"
#include "tools/setup-pack/image/block_location.h"
#include "tools/setup-pack/image/execution_level.h"
#include "tools/setup-pack/image/icon_file.h"
#include "tools/setup-pack/image/pe_layout.h"
#include "tools/setup-pack/image/resource_directory.h"
#include "tools/setup-pack/image/resource_section.h"
#include "tools/setup-pack/image/vendor_resources.h"
#include "tools/setup-pack/image/version_resource.h"

namespace setup_pack {

class InstallerTemplate {
 public:
  // Throws ToolError when the file cannot be read, or when the package block's marker or the
  // settings record's marker is missing or occurs more than once, or the block is not whole, or
  // its resource directory is damaged.
  static InstallerTemplate Load(const std::string& native_path);

  const std::string& path() const { return path_; }
  // The size of the package block's archive area, as its head states it (an installer's:
  // 18,000,000 bytes).
  size_t capacity() const { return block_.capacity; }
  // The caption as stored (in the package's code page), at most 40 bytes.
  void SetCaption(const std::string& stored_caption);
  std::string caption() const;  // as stored
  // The code page of the package's texts, as the settings record will hold it.
  format::CodePage code_page() const;
  void SetCodePage(format::CodePage code_page);
  uint32_t stored_job() const;                       // as the template stores it
  void SetJob(format::JobKind job);
  void SetKey(uint32_t key);

  // The size of the template's Authenticode signature (the certificate table of a PE image); 0
  // when it carries none or is no PE image.
  uint32_t signature_size() const;
  // Leaves the certificate table and its directory entry out of the built image and gives it the
  // checksum the template had before it was signed: the built image is then the one the unsigned
  // template gives. Throws ToolError when the table does not stand alone at the end of the file,
  // the only place it can be cut from.
  void DropSignature();

  // Whether the template has resources, and whether they can grow (see resource_section.h).
  bool has_resources() const { return resources_.has_value(); }
  bool resources_can_grow() const { return resources_ && resources_->growable; }
  // The built installer's resources: the template's, with `icon` (when given) as the program's
  // icon and `version` as its version information. Only for resources that can grow.
  void SetVendorResources(const std::optional<Icon>& icon, const VersionInfo& version);

  // Hands the archive's bytes, in order, to the sink it is given.
  using ArchiveSink = std::function<void(const uint8_t* data, size_t size)>;
  using ArchiveSource = std::function<void(const ArchiveSink& sink)>;

  // Writes the built image to `native_out` under a temporary name and renames it into place: the
  // template's bytes, the archive from `archive` in the archive area, the zeros after it that the
  // file stores, the archive's length and check in the settings record, the execution level
  // that the job needs in the manifest, and the resources set. Returns the archive's size.
  // Throws ToolError when the archive outgrows the area (nothing is written then) or a file
  // cannot be read or written.
  size_t WriteTo(const std::string& native_out, const ArchiveSource& archive) const;

 private:
  std::string path_;
  host::MappedFile file_;
  size_t file_size_ = 0;
  std::optional<format::PeLayout> layout_;  // none: no PE image
  BlockLocation block_;
  size_t settings_offset_ = 0;
  std::array<uint8_t, format::kPackageHeadSize> block_head_{};
  std::array<uint8_t, sizeof(format::SettingsRecord)> settings_record_{};
  std::optional<PeSignature> pe_;  // none: no PE image
  bool drop_signature_ = false;
  std::optional<ExecutionLevelField> level_;  // none: the template has no manifest asking one
  std::optional<ResourceSection> resources_;  // none: the template has none
  std::vector<Resource> template_resources_;  // read when they can grow
  std::optional<std::vector<Resource>> built_resources_;  // none: the template's stay
};

// Shared by embed and build: the caption option, checked to be text (ToolError otherwise).
std::optional<std::string> CheckedCaption(const std::optional<std::string>& native_caption);
// The caption as the package block stores it, in `code_page`: ToolError when the code page
// cannot spell it or it takes more than the 40 bytes of the field.
std::string StoredCaptionText(const std::string& caption, format::CodePage code_page);

// Fills caption, job, key and resources of a built installer from the command line. The
// installer gets version information of its own where the vendor gives none (see
// InstallerVersionInfo), when the template's resources can grow; a template whose resources
// cannot is refused with vendor options, and keeps its resources without (with a warning when it
// has any). Throws ToolError then.
struct InstallerSettings {
  std::optional<std::string> caption;  // text; none keeps the template's
  // The code page of the package's texts; none keeps the template's (the system's ANSI code page).
  std::optional<format::CodePage> code_page;
  std::optional<format::JobKind> job; // none keeps the template's
  uint32_t key = 0;
  VendorResources vendor;
  bool vendor_given = false;  // any of the vendor options
  std::string out;            // the installer's path, in the platform's spelling
  FourPartVersion tool_version{};
};
void ApplySettings(InstallerTemplate& image, const InstallerSettings& settings);

}  // namespace setup_pack
