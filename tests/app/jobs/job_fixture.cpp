/*
 * Helpers shared by the job tests: builders for package entries and for expected user-interface
 * calls, folder snapshots, polling waits, and the JobTest fixture. The fixture's constructor
 * creates its own temporary folder and points the temporary-folder environment at it. LoadPackage
 * builds a package in memory with the test key and hands it to the archive reader. StartJob marks
 * where the job's calls begin and starts the job with a callback that records, under a mutex, its
 * count, its thread and how many UI calls had been made by then. WaitForJobThread polls until
 * every started job has ended through either EndProgram or that callback, and the destructor waits
 * the same way before detaching the reader from the package memory.
 */
#include "tests/app/jobs/job_fixture.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/jobs/MainUnit.h"
#include "app/jobs/install_jobs.h"
#include "archive/Stacker.h"
#include "archive/archive_writer.h"
#include "archive/manifest.h"
#include "host/files.h"
#include "tests/support/built_programs.h"

namespace fs = std::filesystem;

namespace app_test {

Entry FileEntry(std::string name, std::string data, bool read_only, uint32_t modified) {
  return Entry{std::move(name), false, std::move(data), read_only, modified};
}

// Folders carry the default date and are never read-only.
Entry FolderEntry(std::string name) { return Entry{std::move(name), true, {}, false, kMay2003}; }

// The flag is stored as the text "1" or "0", so comparing two UiCall values compares only their
// kind and text.
UiCall Busy(bool busy) { return {UiCall::Kind::kBusyCursor, busy ? "1" : "0"}; }
UiCall Message(const std::string& text) { return {UiCall::Kind::kMessage, text}; }
UiCall Status(const std::string& text) { return {UiCall::Kind::kStatus, text}; }
UiCall End() { return {UiCall::Kind::kEndProgram, ""}; }

std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> tree;
  const fs::path root = host::NativePath(folder);
  // Errors go to ec and end the loop, so a missing folder gives an empty list instead of throwing.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (it->is_directory()) relative += '/';
    tree.push_back(relative);
  }
  // Sorting removes any dependence on the order of directory iteration. For example, a folder
  // holding data\payload.bin and setup.ini gives "data/", "data/payload.bin", "setup.ini".
  std::sort(tree.begin(), tree.end());
  return tree;
}

bool WaitForFile(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!host::FileExists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // Polls every 10 ms and gives up once 60 s have passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool RemoveFolderOnceReleased(const std::string& folder) {
  const fs::path root = host::NativePath(folder);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      // Every entry gets owner write permission first, so that read-only files do not stop
      // remove_all.
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    std::error_code removed;
    fs::remove_all(root, removed);
    // Success needs both an error-free remove_all and a root that no longer exists; a folder that
    // was missing from the start counts as removed. Otherwise the whole pass is retried every 10
    // ms until 60 s have passed.
    if (!removed && !fs::exists(root, ec)) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PlaceChildSetup(const std::string& folder) {
  // Overwriting lets a test place the child program twice in the same folder. The overload used
  // here, without an error_code, throws if the copy fails.
  fs::copy_file(testing_support::SetupTestChildProgram(),
                host::NativePath(folder + "\\Setup.exe"), fs::copy_options::overwrite_existing);
}

namespace {

// mingw's std::filesystem does not see a folder through a path with a trailing separator.
fs::path WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return host::NativePath(path);
}

}  // namespace

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  // When either path is missing, ec is set and the result is false instead of an exception.
  return fs::equivalent(WithoutTrailingSeparator(a), WithoutTrailingSeparator(b), ec) && !ec;
}

JobTest::JobTest() {
  // The folder must exist before the environment points at it, so that the platform reports an
  // existing temporary folder.
  fs::create_directories(host::NativePath(platform_temp()));
  temp_variable_ = std::make_unique<testing_support::ScopedTempEnvironment>(platform_temp());
}

JobTest::~JobTest() {
  // Waiting first keeps a job that is still running from outliving the test. Only after that is
  // the reader detached from package_, which the members' destruction then frees.
  EXPECT_TRUE(WaitForJobThread());
  archive::SetArchiveMemory(nullptr, 0);
}

void JobTest::LoadPackage(const std::string& manifest, const std::vector<Entry>& entries) {
  // The manifest is always the package's first entry, "id.txt", ahead of the caller's entries.
  std::vector<Entry> package_entries{FileEntry("id.txt", manifest)};
  package_entries.insert(package_entries.end(), entries.begin(), entries.end());
  testing_support::PackageOptions options;
  options.key = kTestKey;
  options.seeds = archive::SeedGenerator(0x5EED0001u);
  package_ = testing_support::BuildPackage(package_entries, options);
  // The reader receives package_'s data pointer and size, and package_ is replaced only by the
  // next LoadPackage.
  archive::SetArchiveMemory(package_.data(), static_cast<int32_t>(package_.size()));
  archive::SetArchiveKey(kTestKey);
  archive::SetBlockStreamLength(archive::kInstallerBlockStreamLength);
  // The manifest is read only after the memory, the key and the block stream length are all set.
  archive::ReadManifest();
}

void JobTest::StartJob(format::JobKind kind, const app::SetupLaunch& setup_launch) {
  // JobCalls and JobMessages start at this mark, which leaves out the manifest reading and any
  // earlier job.
  calls_before_job_ = ui_.Calls().size();
  ++jobs_started_;
  // The shared_ptr copy keeps the record alive for as long as the job holds the callback.
  std::shared_ptr<CallbackRecord> record = callback_;
  testing_support::RecordingUi* ui = &ui_;
  app::StartInstallJob(kind, [record, ui] {
    std::lock_guard<std::mutex> lock(record->mutex);
    ++record->count;
    // The count of UI calls at this moment is what CallbackWasLastActOnJobThread compares against
    // later.
    record->ui_calls_seen = ui->Calls().size();
    record->thread = std::this_thread::get_id();
  }, setup_launch);
}

bool JobTest::JobsEnded() const {
  const std::vector<UiCall> calls = ui_.Calls();
  const auto ends = std::count_if(calls.begin(), calls.end(), [](const UiCall& call) {
    return call.kind == UiCall::Kind::kEndProgram;
  });
  // Each job ends with exactly one of the two, so the sum reaching jobs_started_ means all of them
  // have ended. For example, two jobs started, one End call and one callback give 1 + 1 >= 2.
  return CallbacksCalled() + static_cast<int>(ends) >= jobs_started_;
}

bool JobTest::WaitForJobThread() {
  // Generous: it only stops a broken test from hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!JobsEnded()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Polls every 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<UiCall> JobTest::JobCalls() const {
  const std::vector<UiCall> all = ui_.Calls();
  return std::vector<UiCall>(all.begin() + static_cast<std::ptrdiff_t>(calls_before_job_),
                             all.end());
}

std::vector<std::string> JobTest::JobMessages() const {
  std::vector<std::string> messages;
  for (const UiCall& call : JobCalls()) {
    if (call.kind == UiCall::Kind::kMessage) messages.push_back(call.text);
  }
  return messages;
}

int JobTest::CallbacksCalled() const {
  std::lock_guard<std::mutex> lock(callback_->mutex);
  return callback_->count;
}

bool JobTest::CallbackWasLastActOnJobThread() const {
  std::lock_guard<std::mutex> lock(callback_->mutex);
  // True only when a callback ran, ran on a thread other than the caller's, and no UI call came
  // after it.
  return callback_->count > 0 && callback_->thread != std::this_thread::get_id() &&
         callback_->ui_calls_seen == ui_.Calls().size();
}

}  // namespace app_test
