/*
 * Tests the two steps that keep a user to one running instance: UserRuntimeDir chooses and
 * prepares a directory, and InstanceLock is then taken in it. The directory depends on environment
 * variables, so the fixture points VELLUM_RUNTIME_DIR into a fresh temporary folder and restores
 * it afterwards. Where a second process is needed, the test forks a child and uses two pipes: one
 * byte says the child is ready, another lets it end, so the order does not rest on timing.
 */
#include "app/vellumapp/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <filesystem>

namespace vellumapp {
namespace {

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vellumapp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    // This directory is not created here, so UserRuntimeDir has to make it; base_ holds everything
    // and is what TearDown removes.
    dir_ = base_ + "/rt";
    const char* old = std::getenv("VELLUM_RUNTIME_DIR");
    // The value is copied before setenv runs, as that call may invalidate the pointer from getenv.
    if (old) saved_ = old, had_ = true;
    setenv("VELLUM_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("VELLUM_RUNTIME_DIR", saved_.c_str(), 1);
    else unsetenv("VELLUM_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::string base_, dir_, saved_;
  // Tells a variable that was set to an empty string from one that was not set, so TearDown can
  // restore either state.
  bool had_ = false;
};

TEST_F(RuntimeDirTest, CreatesAPrivateDirectory) {
  std::string error;
  EXPECT_EQ(UserRuntimeDir(&error), dir_) << error;
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeDirTest, RefusesUnsafeDirectories) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& base, const std::string& dir);
  };
  const Case cases[] = {
      {"open to others", [](const std::string&, const std::string& d) {
         mkdir(d.c_str(), 0700);
         // chmod sets the mode exactly, whereas a mode given to mkdir is cut by the umask: with
         // 077, 0755 would become 0700 and the case would test nothing.
         chmod(d.c_str(), 0755);
       }},
      {"a symbolic link", [](const std::string& b, const std::string& d) {
         // The target is itself private, so the refusal has to come from the link and not from the
         // mode behind it.
         mkdir((b + "/elsewhere").c_str(), 0700);
         ASSERT_EQ(symlink((b + "/elsewhere").c_str(), d.c_str()), 0);
       }},
      {"a plain file", [](const std::string&, const std::string& d) {
         FILE* f = fopen(d.c_str(), "w");
         ASSERT_NE(f, nullptr);
         fclose(f);
       }},
  };
  for (const Case& c : cases) {
    // Each case needs the path to be free. Removing a symbolic link leaves its target in place, so
    // the target is removed separately.
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(base_ + "/elsewhere");
    c.prepare(base_, dir_);
    std::string error;
    EXPECT_EQ(UserRuntimeDir(&error), "") << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST_F(RuntimeDirTest, OneHolderAtATime) {
  std::string dir = UserRuntimeDir(nullptr);
  ASSERT_FALSE(dir.empty());
  InstanceLock first(dir), second(dir);
  EXPECT_EQ(first.Acquire(), InstanceLock::State::kAcquired);
  EXPECT_EQ(second.Acquire(), InstanceLock::State::kHeldByOther);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_EQ(second.Acquire(), InstanceLock::State::kAcquired);
  first.Release();  // releasing twice is harmless
  // The extra Release came while second held the lock; this shows that it did not take the lock
  // away from second.
  EXPECT_EQ(first.Acquire(), InstanceLock::State::kHeldByOther);
}

TEST_F(RuntimeDirTest, LockDisappearsWithItsProcess) {
  std::string dir = UserRuntimeDir(nullptr);
  ASSERT_FALSE(dir.empty());
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves only through _exit, which runs no destructors or exit handlers, so it neither
  // goes on into the remaining tests nor removes the fixture's directory.
  if (pid == 0) {
    InstanceLock lock(dir);
    char c = lock.Acquire() == InstanceLock::State::kAcquired ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (read(go[0], &c, 1) != 1) _exit(4);
    _exit(0);  // ends without releasing: the kernel drops the lock
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InstanceLock mine(dir);
  EXPECT_EQ(mine.Acquire(), InstanceLock::State::kHeldByOther);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  // The wait must come before the next Acquire: until the child has ended, its lock may still be
  // held.
  waitpid(pid, &status, 0);
  EXPECT_EQ(mine.Acquire(), InstanceLock::State::kAcquired);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A cleaner or a logout removes the runtime directory under a running
// instance: a second start re-creates it, but must still find the first.
TEST_F(RuntimeDirTest, RemovedRuntimeDirectoryDoesNotLetASecondInstanceIn) {
  std::string dir = UserRuntimeDir(nullptr);
  ASSERT_FALSE(dir.empty());
  InstanceLock first(dir);
  ASSERT_EQ(first.Acquire(), InstanceLock::State::kAcquired);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(UserRuntimeDir(nullptr), dir);  // made afresh, with no lock file in it
  InstanceLock second(dir);
  // A lock on the new file cannot clash with the one held on the deleted file, so the refusal must
  // come from something outside the directory, such as the abstract socket name.
  EXPECT_EQ(second.Acquire(), InstanceLock::State::kHeldByOther);
  first.Release();
  EXPECT_EQ(second.Acquire(), InstanceLock::State::kAcquired);
}

// Without a runtime directory the folder is the user's own, under the state
// directory; a predictable name in /tmp could be taken by another user first.
TEST_F(RuntimeDirTest, FallbackIsUnderTheUsersStateDirectory) {
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
  }
  unsetenv("VELLUM_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  const std::string home = base_ + "/home";
  // EXPECT is used from here on because a failed ASSERT would return before the variables are
  // restored, and later tests would run with a changed HOME.
  EXPECT_EQ(mkdir(home.c_str(), 0700), 0);
  struct Case {
    const char* name;
    const char* state_home;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {"home", nullptr, home + "/.local/state/vellumapp"},
      {"state home", "/s", base_ + "/s/vellumapp"},
      {"relative state home is ignored", "relative", home + "/.local/state/vellumapp"},
  };
  setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    // An absolute value is placed under base_, so "/s" becomes base_ + "/s" and nothing is created
    // at the root. The relative value is passed as it stands, since the missing slash is what the
    // case tests.
    if (c.state_home == nullptr) {
      unsetenv("XDG_STATE_HOME");
    } else if (c.state_home[0] == '/') {
      setenv("XDG_STATE_HOME", (base_ + c.state_home).c_str(), 1);
    } else {
      setenv("XDG_STATE_HOME", c.state_home, 1);
    }
    std::string error;
    EXPECT_EQ(UserRuntimeDir(&error), c.expected) << c.name << ": " << error;
    struct stat st {};
    EXPECT_EQ(stat(c.expected.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
  }
  struct stat st {};
  EXPECT_EQ(stat((home + "/.local/state").c_str(), &st), 0);
  // The parent directory made on the way must be closed to others too: 0700 & 077 is 0, while 0755
  // would leave 055.
  EXPECT_EQ(st.st_mode & 077, 0u);
  for (const Saved& v : saved) {
    if (v.had) setenv(v.name, v.value.c_str(), 1);
    else unsetenv(v.name);
  }
  // Returns to the fixture's value; TearDown still restores the one from before the test.
  setenv("VELLUM_RUNTIME_DIR", dir_.c_str(), 1);
}

// Another user who holds a socket of the instance's abstract name (it is a
// shared namespace) does not keep the user's instance from starting.
TEST_F(RuntimeDirTest, AbstractNameHeldByAnotherUserIsNotAnInstance) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::string dir = UserRuntimeDir(nullptr);
  ASSERT_FALSE(dir.empty());
  InstanceLock mine(dir);
  const std::string name = mine.abstract_name();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed first: once setuid has given up root, setgid would no longer be
    // allowed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The zero byte left at sun_path[0] marks an abstract name, so the text starts at index 1.
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // An abstract name is as long as the address length says, trailing zeros included. Passing the
    // size of the whole structure would bind a different name; a name of 10 bytes needs the offset
    // plus 11.
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    char c = bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(fd, 4) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (read(go[0], &c, 1) != 1) _exit(4);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(mine.Acquire(), InstanceLock::State::kAcquired);
  // The file lock still keeps a second instance of this user out.
  InstanceLock second(dir);
  EXPECT_EQ(second.Acquire(), InstanceLock::State::kHeldByOther);
  // The child keeps its socket until this byte arrives, so both Acquire calls above ran with the
  // name taken.
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

}  // namespace
}  // namespace vellumapp
