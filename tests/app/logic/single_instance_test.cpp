#include "app/vellumapp/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vellumapp {
namespace {

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vellumapp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    dir_ = base_ + "/rt";
    const char* old = std::getenv("VELLUM_RUNTIME_DIR");
    if (old) saved_ = old, had_ = true;
    setenv("VELLUM_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("VELLUM_RUNTIME_DIR", saved_.c_str(), 1);
    else unsetenv("VELLUM_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::string base_, dir_, saved_;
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
         chmod(d.c_str(), 0755);
       }},
      {"a symbolic link", [](const std::string& b, const std::string& d) {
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
  waitpid(pid, &status, 0);
  EXPECT_EQ(mine.Acquire(), InstanceLock::State::kAcquired);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

}  // namespace
}  // namespace vellumapp
