#include "updater/bundle_installer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/tar_builder.h"
#include "updater/process_spawn.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using testing::TarEntry;

// Runs the administrator command without pkexec, so the real shell script does the move.
class ShellElevationRunner : public ElevationRunner {
 public:
  std::vector<std::vector<std::string>> calls;
  std::optional<int> answer;  // set to pretend the prompt was cancelled or failed

  Result<int> run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (answer) return *answer;
    const std::vector<std::string> without_pkexec(argv.begin() + 1, argv.end());
    auto pid = spawn_process(without_pkexec[0], without_pkexec);
    if (!pid) return pid.error();
    int status = 0;
    ::waitpid(*pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
};

class BundleInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(temp_root_);
    make_bundle(tmp_ / "apps/palvix");
  }

  static void make_bundle(const fs::path& at) {
    write_file(at / ".palvix-bundle", "");
    write_file(at / "palvix", "old");
    write_file(at / "old-only.txt", "old");
  }

  static std::vector<std::uint8_t> new_release() {
    return testing::build_tar_gz({
        TarEntry::dir("palvix/"),
        TarEntry::file("palvix/.palvix-bundle", ""),
        TarEntry::file("palvix/palvix", "new", 0755),
    });
  }

  InstallOptions options(
      std::function<std::error_code(const fs::path&, const fs::path&)> rename = nullptr) {
    InstallOptions o;
    o.temp_root = temp_root_;
    o.rename = std::move(rename);
    return o;
  }

  // Fails the n-th rename (0-based) with `error`, renaming for real otherwise.
  static auto failing_rename(int n, int error) {
    return [n, error, count = 0](const fs::path& from, const fs::path& to) mutable {
      if (count++ == n) return std::error_code(error, std::system_category());
      std::error_code ec;
      fs::rename(from, to, ec);
      return ec;
    };
  }

  static void expect_old_bundle(const fs::path& at) {
    EXPECT_EQ(read_file(at / "palvix"), "old");
    EXPECT_EQ(read_file(at / "old-only.txt"), "old");
  }

  TempFolder tmp_;
  const fs::path temp_root_ = tmp_ / "tmp";
  const fs::path bundle_ = tmp_ / "apps/palvix";
  ShellElevationRunner elevation_;
};

TEST_F(BundleInstallerTest, ReplacesAWritableBundleWithoutPrompt) {
  const Status status = install_package(new_release(), bundle_, elevation_, options());
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
  EXPECT_FALSE(fs::exists(bundle_ / "old-only.txt"));
  EXPECT_TRUE(elevation_.calls.empty());
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, RefusesAFolderThatIsNotAPalvixBundle) {
  fs::remove(bundle_ / ".palvix-bundle");
  const Status status = install_package(new_release(), bundle_, elevation_, options());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not a Palvix application folder"), std::string::npos);
  expect_old_bundle(bundle_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, RefusedMoveRunsTheAdministratorStepWithPathsAsArguments) {
  const fs::path odd = tmp_ / "apps/it's \"odd\" $(touch pwned) `x`";
  make_bundle(odd);
  const Status status =
      install_package(new_release(), odd, elevation_, options(failing_rename(0, EACCES)));
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(odd / "palvix"), "new");
  EXPECT_FALSE(fs::exists(odd / "old-only.txt"));
  EXPECT_FALSE(fs::exists("pwned"));
  ASSERT_EQ(elevation_.calls.size(), 1u);
  const auto& argv = elevation_.calls[0];
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], "/usr/bin/pkexec");
  EXPECT_EQ(argv[1], "/bin/sh");
  EXPECT_EQ(argv[3], "rm -rf -- \"$1\" && mv -f -- \"$2\" \"$1\"");
  EXPECT_EQ(argv[5], odd.string());
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, CancelledAdministratorStepLeavesTheBundle) {
  elevation_.answer = 126;
  const Status status =
      install_package(new_release(), bundle_, elevation_, options(failing_rename(0, EPERM)));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Failed to move the new app into place");
  expect_old_bundle(bundle_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, OtherMoveFailuresReportTheSystemText) {
  const Status status =
      install_package(new_release(), bundle_, elevation_, options(failing_rename(0, EXDEV)));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Invalid cross-device link (os error 18)");
  EXPECT_TRUE(elevation_.calls.empty());
  expect_old_bundle(bundle_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, PutsTheOldBundleBackWhenTheNewOneCannotMoveIn) {
  const Status status =
      install_package(new_release(), bundle_, elevation_, options(failing_rename(1, ENOSPC)));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No space left on device (os error 28)");
  expect_old_bundle(bundle_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
}

TEST_F(BundleInstallerTest, DamagedOrMaliciousPackageChangesNothing) {
  for (const auto& package : {std::vector<std::uint8_t>{'x', 'y', 'z'},
                              testing::build_tar_gz({TarEntry::file("palvix/palvix", "new"),
                                                     TarEntry::symlink("palvix/l", "/etc")})}) {
    const Status status = install_package(package, bundle_, elevation_, options());
    ASSERT_FALSE(status.ok());
    expect_old_bundle(bundle_);
    EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
  }
}

}  // namespace
}  // namespace palvix::updater
