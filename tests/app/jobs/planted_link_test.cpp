// Links that someone put where a job writes: in place of its target folder below the temporary
// folder, or of a folder below it. Nothing may be deleted or written through them, wherever they
// lead; the job fails with a message naming the link instead.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/jobs/MainUnit.h"
#include "host/files.h"
#include "host/helpers.h"
#include "tests/app/jobs/job_fixture.h"
#include "tests/support/platform_support.h"

namespace app_test {
namespace {

using testing_support::ReadWholeFile;
using testing_support::WriteTextFile;

// A folder elsewhere that a link leads to, with a file of its own.
class PlantedLinkTest : public JobTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host::CreateFolderWithParents(outside_ + "\\kept"));
    WriteTextFile(outside_ + "\\mine.txt", "not the installer's");
  }

  // Makes `link` lead to the outside folder; false when this platform cannot make links here.
  bool Plant(const std::string& link) {
    std::string why_not;
    if (testing_support::MakeFolderLink(link, outside_, why_not)) return true;
    skipped_because_ = why_not;
    return false;
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(TreeOf(outside_), (std::vector<std::string>{"kept/", "mine.txt"}));
    EXPECT_EQ(ReadWholeFile(outside_ + "\\mine.txt"), "not the installer's");
  }

  const std::string outside_ = temp_.Sub("outside");
  std::string skipped_because_;
};

std::string LinkText(const std::string& folder) {
  return host::LinkedFolderText(host::NativePath(folder));
}

TEST_F(PlantedLinkTest, TheJobsTargetBelowTheTemporaryFolderIsALink) {
  struct Case {
    const char* name;
    format::JobKind job;
    std::string folder;  // below the temporary folder
    std::string installed;  // the file the job writes there
  };
  const Case cases[] = {
      {"library package without its environment", format::JobKind::kLibraryPackage, "AcmeLib",
       "unit.dcu"},
      {"application setup", format::JobKind::kApplicationSetup, "Quillon", "readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = host::GetTempFolder() + c.folder;
    if (!Plant(target)) GTEST_SKIP() << skipped_because_;
    LoadPackage(ManifestText("", c.folder),
                {FolderEntry("C"), FileEntry("C\\unit.dcu", "unit"), FolderEntry("P"),
                 FileEntry("P\\readme.txt", "read me")});

    StartJob(c.job);
    ASSERT_TRUE(WaitForJobThread());

    ExpectOutsideUntouched();
    const std::vector<std::string> messages = JobMessages();
    if (host::FolderExists(target) && !host::LookAt(target)->is_link) {
      // The link went as a link, and a real folder took its place.
      EXPECT_EQ(messages.back().rfind(kUnpackedTo + target, 0), 0u) << messages.back();
      EXPECT_EQ(TreeOf(target), std::vector<std::string>{c.installed});
    } else {
      EXPECT_EQ(messages, (std::vector<std::string>{LinkText(target), kUnpackingFailed}));
    }
    host::DeleteTree(target);
  }
}

TEST_F(PlantedLinkTest, NothingGoesIntoALinkInPlaceOfAFolderOfThePass) {
  struct Case {
    const char* name;
    std::string link;  // below the target
    std::vector<Entry> entries;
    std::string named;  // the folder the message names, below the target
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"a folder entry's folder",
       "sub",
       {FileEntry("P\\first.txt", "first"), FolderEntry("P\\sub"),
        FileEntry("P\\sub\\x.txt", "through the link")},
       "sub",
       {"first.txt", "sub"}},
      {"a folder on the way to a folder entry's folder",
       "a",
       {FolderEntry("P\\a\\b"), FileEntry("P\\a\\b\\x.txt", "through the link")},
       "a",
       {"a"}},
      {"the folder of a file entry without a folder entry",
       "sub",
       {FileEntry("P\\first.txt", "first"), FileEntry("P\\sub\\x.txt", "through the link")},
       "sub",
       {"first.txt", "sub"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = temp_.Sub("target" + std::to_string(row++));
    ASSERT_TRUE(host::CreateFolderWithParents(target));
    if (!Plant(target + "\\" + c.link)) GTEST_SKIP() << skipped_because_;
    LoadPackage(ManifestText("", ""), c.entries);
    const size_t messages_before = ui_.Messages().size();

    EXPECT_FALSE(app::ExtractPart("P", target));

    ExpectOutsideUntouched();
    const std::vector<std::string> messages = ui_.Messages();
    EXPECT_EQ(std::vector<std::string>(
                  messages.begin() + static_cast<std::ptrdiff_t>(messages_before), messages.end()),
              std::vector<std::string>{LinkText(target + "\\" + c.named)});
    std::vector<std::string> left;
    host::ListFolder(target, [&](const host::FolderItem& item) {
      if (item.name != "." && item.name != "..") left.push_back(item.name);
    });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.written);
    host::DeleteTree(target);
  }
}

}  // namespace
}  // namespace app_test
