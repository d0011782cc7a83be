/*
 * Implements the setup-pack test helpers: archive entry specs, writing a described tree to disk,
 * the expected text of `list`, and running the tool. Pack and RunImage both call RunProgram with a
 * "runs" capture folder below the fixture's temporary folder, made on first use, and strip
 * carriage returns from both streams so tests compare '\n'-only text. Pack also fails the test on
 * a crash or a sanitizer report. ExpectListing builds its expectation with ExpectedListing and
 * splits the actual output with Lines.
 */
#include "tests/tools/pack_fixture.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/files.h"
#include "tests/support/built_programs.h"

namespace pack_testing {
namespace {

// Removes every '\r' in the text, not only those before a '\n'.
std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Unpacks a DOS date-time: year minus 1980 in bits 25–31, month in bits 21–24, day in 16–20, hour
// in 11–15, minute in 5–10, and seconds halved in 0–4. For example, 08:30:44 stores 22 in the low
// bits, which prints as 44.
std::string FormatDos(uint32_t dos) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (dos >> 25),
                (dos >> 21) & 15, (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63,
                (dos & 31) * 2);
  return text;
}

}  // namespace

archive::EntrySpec EntrySpecOf(const std::string& name, uint32_t attributes, uint32_t modified) {
  archive::EntrySpec spec;
  spec.name = name;
  spec.attributes = attributes;
  spec.modified = modified;
  // Every spec gets the seeds 1, 2, 3, 4, so the archives the tests build are the same on every
  // run.
  spec.seeds = {1, 2, 3, 4};
  return spec;
}

std::string SetupPackPath() { return ProgramPath(testing_support::SetupPackProgram()); }
std::string TestImagePath() { return ProgramPath(testing_support::PackTestImageProgram()); }

void WriteTree(const std::string& root, const std::vector<PackageEntry>& entries) {
  // A failure to create a folder throws std::runtime_error, which ends the calling test.
  if (!host::CreateFolderWithParents(root)) throw std::runtime_error("cannot create " + root);
  for (const PackageEntry& entry : entries) {
    const std::string path = root + "\\" + entry.name;
    if (entry.folder) {
      if (!host::CreateFolderWithParents(path)) throw std::runtime_error("cannot create " + path);
      continue;
    }
    // CreateReplacing overwrites any existing file. The date is set through the open file before
    // Close, and the read-only bit only after Close, by path.
    host::OutputFile file = host::OutputFile::CreateReplacing(path);
    file.Write(entry.data.data(), entry.data.size());
    if (!file.SetLastWriteTime(entry.modified)) throw std::runtime_error("cannot date " + path);
    file.Close();
    if (entry.read_only) host::SetAttributes(path, host::kAttributeReadOnly);
  }
}

std::vector<std::string> ExpectedListing(const std::vector<PackageEntry>& entries,
                                         const std::vector<std::string>& target_lines) {
  std::vector<std::string> lines = target_lines;
  size_t data_bytes = 0;
  for (const PackageEntry& entry : entries) {
    char attributes[16];
    // A folder reports only 0x10; a file reports the platform's plain bits plus 1 when read-only.
    // A read-only file on Windows gives 0x21, printed as "0x00000021".
    const uint32_t bits =
        entry.folder ? 0x10u : (PlainFileAttributes() | (entry.read_only ? 1u : 0u));
    std::snprintf(attributes, sizeof attributes, "0x%08X", static_cast<unsigned>(bits));
    // A folder line ends with the tab after its attributes and no date; ExpectListing relies on
    // that trailing tab to recognise folder lines.
    lines.push_back(entry.name + (entry.folder ? "\\" : "") + "\t" +
                    std::to_string(entry.data.size()) + "\t" + attributes + "\t" +
                    (entry.folder ? std::string() : FormatDos(entry.modified)));
    data_bytes += entry.data.size();
  }
  // The count includes folders, because entries.size() counts every entry.
  lines.push_back(std::to_string(entries.size()) + " entries, " + std::to_string(data_bytes) +
                  " data bytes");
  return lines;
}

void ExpectListing(const std::string& listing, const std::vector<PackageEntry>& entries,
                   const std::vector<std::string>& target_lines) {
  const std::vector<std::string> actual = Lines(listing);
  const std::vector<std::string> expected = ExpectedListing(entries, target_lines);
  // ASSERT stops here so the loop below never indexes past the end of actual.
  ASSERT_EQ(actual.size(), expected.size()) << listing;
  for (size_t i = 0; i < expected.size(); ++i) {
    // For a folder line, only the prefix up to the trailing tab is compared, so the folder's disk
    // date that follows in actual is ignored.
    const bool folder_line = !expected[i].empty() && expected[i].back() == '\t';
    EXPECT_EQ(folder_line ? actual[i].substr(0, expected[i].size()) : actual[i], expected[i])
        << "line " << i;
  }
}

std::vector<PackageEntry> LargeTree() {
  std::vector<PackageEntry> entries;
  size_t file_number = 0;
  const auto add_file = [&entries, &file_number](const std::string& name) {
    PackageEntry file;
    file.name = name;
    // Most files get (n*37)%700 bytes, under 700; numbers with n%211 == 5 get 70,000+n bytes, so
    // file 5 gets 70,005.
    const size_t size = file_number % 211 == 5 ? 70'000 + file_number : (file_number * 37) % 700;
    file.data = testing_support::PatternText(size, static_cast<uint32_t>(file_number));
    // File numbers 3, 10, 17 and so on are read-only.
    file.read_only = file_number % 7 == 3;
    // Each field cycles with the file number. Seconds are even because DOS stores them halved, and
    // the day stays between 1 and 28, so every month is valid.
    file.modified = DosDateTime(1995 + static_cast<int>(file_number % 30),
                            1 + static_cast<int>(file_number % 12),
                            1 + static_cast<int>(file_number % 28),
                            static_cast<int>(file_number % 24), static_cast<int>(file_number % 60),
                            static_cast<int>(file_number % 30) * 2);
    entries.push_back(file);
    ++file_number;
  };
  const auto add_folder = [&entries](const std::string& name) {
    PackageEntry folder;
    folder.name = name;
    folder.folder = true;
    entries.push_back(folder);
  };
  // Siblings are generated in byte order of their names ("C" < "P" < "S" < "id.txt", "f..." <
  // "s..."), which is the order create stores them in.
  for (const std::string part : {"C", "P", "S"}) {
    add_folder(part);
    for (int d = 0; d < 12; ++d) {
      char folder[16];
      // Two-digit numbers, d00 to d11 and f00 to f19, keep the byte order of names the same as
      // their numeric order.
      std::snprintf(folder, sizeof folder, "d%02d", d);
      const std::string folder_name = part + "\\" + folder;
      add_folder(folder_name);
      for (int f = 0; f < 5; ++f) add_file(folder_name + "\\f" + std::to_string(f) + ".bin");
      for (int s = 0; s < 3; ++s) {
        const std::string sub = folder_name + "\\s" + std::to_string(s);
        add_folder(sub);
        for (int f = 0; f < 20; ++f) {
          char file[16];
          std::snprintf(file, sizeof file, "\\f%02d.dat", f);
          add_file(sub + file);
        }
      }
    }
  }
  PackageEntry manifest;
  manifest.name = "id.txt";
  manifest.data = "S IDE:         D7\r\nD Folder:      Large Tree\r\n";
  manifest.modified = DosDateTime(2020, 2, 29, 23, 59, 58);
  entries.push_back(manifest);
  return entries;
}

const std::vector<std::string>& LargeTreeTargetLines() {
  // A function-local static, built once and returned by reference.
  static const std::vector<std::string> lines = {
      "target D7: RootDir of HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Delphi\\7.0 (32-bit view)"};
  return lines;
}

std::string ProgramBytes(size_t size, char fill) {
  constexpr size_t kSignatureAt = 0x40;
  // The size is raised to at least 68 (0x40 + 4), so the "PE\0\0" signature always fits; 0x3C
  // receives 0x40 as a little-endian 32-bit offset.
  std::string bytes(std::max<size_t>(size, kSignatureAt + 4), fill);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes.replace(0x3C, 4, std::string("\x40\0\0\0", 4));
  bytes.replace(kSignatureAt, 4, std::string("PE\0\0", 4));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  const std::string clean = WithoutCarriageReturns(text);
  // Empty text gives no lines, a final '\n' adds no empty last line, and text without a final
  // newline keeps its last line.
  while (start < clean.size()) {
    const size_t end = clean.find('\n', start);
    lines.push_back(clean.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = testing_support::ReadWholeFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  host::OutputFile file = host::OutputFile::CreateReplacing(path);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

bool MakeLink(const std::string& target, const std::string& link, std::string& why_not) {
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing; its message
  // becomes why_not.
  std::filesystem::create_symlink(host::NativePath(target), host::NativePath(link), error);
  if (error) why_not = error.message();
  return !error;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  host::ListFolder(folder, [&names](const host::FolderItem& item) {
    // "." and ".." are dropped in case ListFolder reports them.
    if (item.name != "." && item.name != "..") names.push_back(item.name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::string PackToolTest::Path(const std::string& relative) const {
  return host::NativePath(temp_.Sub(relative));
}

std::string PackToolTest::CaptureFolder() {
  // The folder is made on the first run and reused for every later run in the same test.
  if (capture_folder_.empty()) {
    capture_folder_ = temp_.Sub("runs");
    host::CreateFolderWithParents(capture_folder_);
  }
  return capture_folder_;
}

ProgramResult PackToolTest::Pack(const std::vector<std::string>& arguments) {
  ProgramResult result = RunProgram(SetupPackPath(), arguments, CaptureFolder());
  result.out = WithoutCarriageReturns(result.out);
  result.err = WithoutCarriageReturns(result.err);
  // A sanitizer's report ends the tool with status 1, which verify also uses for its findings.
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  EXPECT_FALSE(result.crashed) << result.err;
  return result;
}

ProgramResult PackToolTest::RunImage(const std::string& image,
                                     const std::vector<std::string>& arguments) {
  // Unlike Pack, this does not check for a crash or a sanitizer report.
  ProgramResult result = RunProgram(image, arguments, CaptureFolder());
  result.out = WithoutCarriageReturns(result.out);
  result.err = WithoutCarriageReturns(result.err);
  return result;
}

}  // namespace pack_testing
