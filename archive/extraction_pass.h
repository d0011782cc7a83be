// The extraction pass: the entries of a reader's walk, in order, written below a target folder.
// A new small file goes to the writers (archive/entry_writers.h); every other entry (a folder, a
// large file, a name with more than one spelling, a file its caller keeps from the writers) is
// extracted by the reader itself once the files before it are written, so that what the user can
// see keeps the entries' order. The installer's jobs and setup-pack's extract both run it; each
// adds its own checks through `Checks`, which has:
//
//   // Whether the walk goes on to its next entry, after `met` entries.
//   bool WantsMore(size_t met);
//   static constexpr bool kChecksFolders;
//   // Only when kChecksFolders: called before anything of the entry is written to `destination`,
//   // and once a folder entry's own folder is made. Throwing std::exception refuses the entry;
//   // its text is shown as the entry's failure.
//   void EnterParentOf(const std::string& destination);
//   void Enter(const std::string& destination);
//   // The current entry as the writers take it, when they may write it: HandOverOf's answer, or
//   // none where the caller keeps the entry from them.
//   std::optional<HandOver> HandOverOf(Reader& reader, const EntryHeader& header,
//                                      const std::string& target);
//
// A template, so that the installer carries only its own checks.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "archive/Stacker.h"
#include "archive/entry_writers.h"
#include "format/entry_header.h"
#include "host/installer_ui.h"

namespace archive {

struct PassOutcome {
  size_t entries_met = 0;  // the entries the walk met, a failed one included
  // The number of the entry that failed (0 for the first), none when every entry was written.
  // Its failure has been shown (Ui().ShowUserMessage).
  std::optional<size_t> failed;
};

namespace pass_detail {

// Where the entry goes; none when Reader::Extract is to refuse it (a path over the limit), which
// it then reports itself.
inline std::optional<std::string> DestinationOf(const Reader& reader,
                                                const format::EntryHeader& header,
                                                const std::string& target_folder) {
  try {
    return reader.Destination(header, target_folder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

template <typename Checks>
class Pass {
 public:
  Pass(Reader& reader, const std::string& target_folder, Checks& checks)
      : reader_(reader),
        target_folder_(target_folder),
        checks_(checks),
        writers_(reader, kWriterThreads) {}

  // The current entry, number `match`. False when it, or a file handed over before, failed.
  bool Entry(format::EntryHeader& header, size_t match) {
    const std::optional<std::string> destination =
        Checks::kChecksFolders ? DestinationOf(reader_, header, target_folder_) : std::nullopt;
    if constexpr (Checks::kChecksFolders) {
      if (destination && !FolderCheck([&] { checks_.EnterParentOf(*destination); }, match)) {
        return false;
      }
    }
    if (std::optional<HandOver> file = checks_.HandOverOf(reader_, header, target_folder_)) {
      // Refused when an earlier file failed (settling shows it) or when many files wait for
      // their turn (settling writes them).
      return writers_.Add(match, header, std::move(*file)) || Settle();
    }
    if (!Settle()) return false;
    if (!reader_.Extract(header, target_folder_)) {
      failed_ = match;
      return false;
    }
    if constexpr (Checks::kChecksFolders) {
      if (destination && format::IsFolderEntry(header)) {
        return FolderCheck([&] { checks_.Enter(*destination); }, match);
      }
    }
    return true;
  }

  // Waits for the files handed to the writers (a failure among them is shown). False after a
  // failure.
  bool Settle() {
    failed_ = writers_.Finish();
    return !failed_;
  }

  const std::optional<size_t>& failed() const { return failed_; }

 private:
  // Runs a check of the folders an entry goes into. When it fails, the files handed to the
  // writers before are written first, so that their failures come first, as one entry after
  // another gives; then its text is shown.
  template <typename Check>
  bool FolderCheck(Check check, size_t match) {
    try {
      check();
      return true;
    } catch (const std::exception& error) {
      if (Settle()) {
        host::Ui().ShowUserMessage(error.what());
        failed_ = match;
      }
      return false;
    }
  }

  Reader& reader_;
  const std::string& target_folder_;
  Checks& checks_;
  EntryWriters writers_;
  std::optional<size_t> failed_;
};

}  // namespace pass_detail

// Extracts the entries of a walk that `reader`'s Open began (`found`: what it returned, `header`:
// the entry it found), as many as `checks` wants, below `target_folder`, which exists. Stops at
// the first failure, after the files handed to the writers before it are written. The caller
// closes the walk.
template <typename Checks>
PassOutcome ExtractEntries(Reader& reader, format::EntryHeader& header, bool found,
                           const std::string& target_folder, Checks& checks) {
  pass_detail::Pass<Checks> pass(reader, target_folder, checks);
  size_t met = 0;
  bool ok = true;
  while (ok && found && checks.WantsMore(met)) {
    ok = pass.Entry(header, met++);
    if (ok) found = reader.FindNext(header);
  }
  if (ok) pass.Settle();
  return PassOutcome{met, pass.failed()};
}

}  // namespace archive
