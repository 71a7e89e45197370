// The rule the system follows symbolic links by, which writes apply to links
// to files not there yet: in a sticky directory writable by all, with
// fs.protected_symlinks on, only links of the follower or of the
// directory's owner are followed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos_files.h"

namespace cardioid {
namespace {

TEST(LinkRule, ALinkInASharedDirectoryIsFollowedOnlyByItsOwnOrTheDirectorysOwner) {
  const struct {
    const char* what;
    mode_t dir_mode;
    uid_t dir_owner, link_owner, follower;
    bool protected_links, followed;
  } cases[] = {
      {"the setting off", 01777, 0, 1000, 65534, false, true},
      {"a directory that is not sticky", 0777, 0, 1000, 65534, true, true},
      {"a sticky directory not writable by all", 01775, 0, 1000, 65534, true, true},
      {"the follower's own link", 01777, 0, 65534, 65534, true, true},
      {"a link of the directory's owner", 01777, 0, 0, 65534, true, true},
      {"another user's link", 01777, 0, 1000, 65534, true, false},
      {"another user's link, followed by root", 01777, 0, 1000, 0, true, false},
  };
  for (const auto& c : cases) {
    struct stat dir {};
    struct stat link {};
    dir.st_mode = S_IFDIR | c.dir_mode;
    dir.st_uid = c.dir_owner;
    link.st_mode = S_IFLNK | 0777;
    link.st_uid = c.link_owner;
    EXPECT_EQ(MayFollowLink(link, dir, c.follower, c.protected_links), c.followed) << c.what;
  }
}

}  // namespace
}  // namespace cardioid
