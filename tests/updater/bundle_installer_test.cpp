#include "updater/bundle_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/minisign_keys.h"
#include "tests/updater/tar_builder.h"
#include "updater/administrator_install.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using testing::TarEntry;

// Stands in for pkexec: does what the installed executable's install mode does, with the
// rights this test process has, after an optional step that plays a program of the user's.
class StandInElevationRunner : public ElevationRunner {
 public:
  explicit StandInElevationRunner(UpdaterSettings settings, fs::path bundle)
      : settings_(std::move(settings)), bundle_(std::move(bundle)) {}

  std::vector<std::vector<std::string>> calls;
  std::optional<int> answer;                // set to pretend the prompt was cancelled or failed
  std::function<void()> while_prompt_open;  // runs between the user's side and the root step
  std::function<void()> become_administrator;

  Result<int> run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (answer) return *answer;
    if (argv.size() != 5 || argv[2] != kInstallModeFlag) return 2;
    if (while_prompt_open) while_prompt_open();
    if (become_administrator) become_administrator();
    const Status status = install_as_administrator(argv[3], argv[4], settings_, bundle_);
    if (!status) last_error = status.error().message;
    return status ? 0 : 1;
  }
  std::string last_error;

 private:
  UpdaterSettings settings_;
  fs::path bundle_;
};

class BundleInstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_dir_ = new test_support::TempFolder();
    key_ = new testing::MinisignKey(*keys_dir_ / "release");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete keys_dir_;
  }

  void SetUp() override {
    fs::create_directory(temp_root_);
    make_bundle(bundle_);
    settings_.pubkey = key_->pubkey_base64();
  }

  static void make_bundle(const fs::path& at) {
    write_file(at / ".palvix-bundle", "");
    write_file(at / "palvix", "old");
    write_file(at / "old-only.txt", "old");
  }

  static std::vector<std::uint8_t> package_of(const std::vector<TarEntry>& entries) {
    return testing::build_tar_gz(entries);
  }

  static std::vector<std::uint8_t> new_release() {
    return package_of({
        TarEntry::dir("palvix/"),
        TarEntry::file("palvix/.palvix-bundle", ""),
        TarEntry::file("palvix/palvix", "new", 0755),
    });
  }

  static std::string signature_of(const std::vector<std::uint8_t>& package) {
    return testing::to_base64(key_->sign(package));
  }

  StandInElevationRunner elevation_for(const fs::path& bundle) {
    return StandInElevationRunner(settings_, bundle);
  }

  Status install(const std::vector<std::uint8_t>& package, const fs::path& bundle,
                 ElevationRunner& elevation, RenameFunction rename = nullptr) {
    InstallOptions o;
    o.temp_root = temp_root_;
    o.rename = std::move(rename);
    last_signature_ = signature_of(package);
    return install_package(package, last_signature_, bundle, elevation, o);
  }

  // Fails the n-th rename (0-based) with `error`, renaming for real otherwise.
  static RenameFunction failing_rename(int n, int error) {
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

  // Nothing of an installation stays beside the bundle or in the temporary folder.
  void expect_no_leftovers() {
    EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(bundle_.parent_path()), fs::directory_iterator()), 1);
  }

  static inline test_support::TempFolder* keys_dir_ = nullptr;
  static inline testing::MinisignKey* key_ = nullptr;
  test_support::TempFolder tmp_;
  const fs::path temp_root_ = tmp_ / "tmp";
  const fs::path bundle_ = tmp_ / "apps/palvix";
  UpdaterSettings settings_;
  std::string last_signature_;
};

TEST_F(BundleInstallerTest, ReplacesAWritableBundleWithoutPrompt) {
  auto elevation = elevation_for(bundle_);
  const Status status = install(new_release(), bundle_, elevation);
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
  EXPECT_FALSE(fs::exists(bundle_ / "old-only.txt"));
  EXPECT_TRUE(elevation.calls.empty());
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, RefusesAFolderThatIsNotAPalvixBundle) {
  fs::remove(bundle_ / ".palvix-bundle");
  auto elevation = elevation_for(bundle_);
  const Status status = install(new_release(), bundle_, elevation);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not a Palvix application folder"), std::string::npos);
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, RefusesAPackageThatIsNotAWholeBundle) {
  const std::vector<std::vector<TarEntry>> packages = {
      {TarEntry::dir("palvix/"), TarEntry::file("palvix/palvix", "new", 0755)},
      {TarEntry::dir("palvix/"), TarEntry::file("palvix/.palvix-bundle", "")},
      {TarEntry::file("palvix/.palvix-bundle", ""), TarEntry::file("palvix/palvix", "new", 0644)},
  };
  for (const auto& entries : packages) {
    for (RenameFunction rename : {RenameFunction(), failing_rename(0, EACCES)}) {
      auto elevation = elevation_for(bundle_);
      const Status status = install(package_of(entries), bundle_, elevation, rename);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message,
                "The update package does not hold a Palvix application folder");
      EXPECT_TRUE(elevation.calls.empty());
      expect_old_bundle(bundle_);
      expect_no_leftovers();
    }
  }
}

TEST_F(BundleInstallerTest, RefusedMoveRunsTheInstalledExecutableInInstallMode) {
  const fs::path odd = tmp_ / "apps/it's \"odd\" $(touch pwned) `x`";
  make_bundle(odd);
  auto elevation = elevation_for(odd);
  const Status status = install(new_release(), odd, elevation, failing_rename(0, EACCES));
  ASSERT_TRUE(status.ok()) << status.error().message << elevation.last_error;
  EXPECT_EQ(read_file(odd / "palvix"), "new");
  EXPECT_FALSE(fs::exists(odd / "old-only.txt"));
  EXPECT_FALSE(fs::exists("pwned"));
  ASSERT_EQ(elevation.calls.size(), 1u);
  const auto& argv = elevation.calls[0];
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], "/usr/bin/pkexec");
  EXPECT_EQ(argv[1], (odd / "palvix").string());
  EXPECT_EQ(argv[2], "--install-update");
  EXPECT_EQ(fs::path(argv[3]).parent_path().parent_path(), temp_root_);
  EXPECT_EQ(argv[4], last_signature_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "apps"), fs::directory_iterator()), 2);
}

// A program of the user's may rewrite anything the user owns while the prompt is open.
TEST_F(BundleInstallerTest, FilesChangedAfterTheSignatureCheckAreNotInstalled) {
  {
    // The user's own unpacked copy is never what gets installed.
    auto elevation = elevation_for(bundle_);
    elevation.while_prompt_open = [&] {
      int rewritten = 0;
      for (const auto& entry : fs::recursive_directory_iterator(temp_root_)) {
        if (entry.is_regular_file() &&
            entry.path().string().find("-extract-") != std::string::npos) {
          write_file(entry.path(), "rewritten");
          ++rewritten;
        }
      }
      EXPECT_EQ(rewritten, 2);
    };
    const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
    ASSERT_TRUE(status.ok()) << status.error().message << elevation.last_error;
    EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
    EXPECT_EQ(read_file(bundle_ / ".palvix-bundle"), "");
  }
  {
    // A rewritten package file fails the administrator's own signature check.
    fs::remove_all(bundle_);
    make_bundle(bundle_);
    auto elevation = elevation_for(bundle_);
    elevation.while_prompt_open = [&] {
      const fs::path file = elevation.calls.back()[3];
      auto forged = package_of({TarEntry::file("palvix/.palvix-bundle", ""),
                                TarEntry::file("palvix/palvix", "forged", 0755)});
      write_file(file, std::string(forged.begin(), forged.end()));
    };
    const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "Failed to move the new app into place");
    EXPECT_EQ(elevation.last_error, "The signature verification failed");
    expect_old_bundle(bundle_);
    expect_no_leftovers();
  }
}

// The user's side runs as an unprivileged account; the root step gets root back, as pkexec
// would give it. Everything installed then belongs to root, nothing to the account.
TEST_F(BundleInstallerTest, InstalledFilesBelongToTheElevatingUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play both accounts";
  constexpr uid_t kUser = 65534;
  fs::permissions(tmp_.path(), fs::perms(0755));
  fs::permissions(tmp_ / "apps", fs::perms(0755));
  // The user's temporary folder sits on another file system where there is one, as /tmp often
  // does: the rename there would fail as cross-device, never as refused.
  std::string shm_pattern = "/dev/shm/palvix-test-XXXXXX";
  const bool on_shm = fs::is_directory("/dev/shm") && ::mkdtemp(shm_pattern.data()) != nullptr;
  const fs::path user_tmp = on_shm ? fs::path(shm_pattern) : temp_root_;
  struct RemoveAtEnd {
    fs::path dir;
    ~RemoveAtEnd() {
      std::error_code ignored;
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
  } remove_shm{on_shm ? user_tmp : fs::path()};
  ASSERT_EQ(::chown(user_tmp.c_str(), kUser, kUser), 0);
  const auto package = new_release();
  const std::string signature = signature_of(package);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setegid(kUser) != 0 || ::seteuid(kUser) != 0) ::_exit(3);
    auto elevation = elevation_for(bundle_);
    elevation.become_administrator = [] {
      if (::seteuid(0) != 0 || ::setegid(0) != 0) ::_exit(4);
    };
    InstallOptions o;
    o.temp_root = user_tmp;
    const Status status = install_package(package, signature, bundle_, elevation, o);
    ::_exit(status.ok() && elevation.calls.size() == 1 ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  ASSERT_TRUE(WIFEXITED(wait_status));
  ASSERT_EQ(WEXITSTATUS(wait_status), 0);

  EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
  for (const fs::path& p : {bundle_, bundle_ / "palvix", bundle_ / ".palvix-bundle"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << p;
    EXPECT_EQ(st.st_gid, 0u) << p;
  }
  EXPECT_TRUE(test_support::is_empty_folder(user_tmp));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "apps"), fs::directory_iterator()), 1);
}

TEST_F(BundleInstallerTest, NoAdministratorStepForAnExecutableTheUserControls) {
  fs::permissions(bundle_ / "palvix", fs::perms(0777));
  auto elevation = elevation_for(bundle_);
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not protected"), std::string::npos);
  EXPECT_TRUE(elevation.calls.empty());
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, CancelledAdministratorStepLeavesTheBundle) {
  auto elevation = elevation_for(bundle_);
  elevation.answer = 126;
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EPERM));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Failed to move the new app into place");
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, OtherMoveFailuresReportTheSystemText) {
  auto elevation = elevation_for(bundle_);
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EXDEV));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Invalid cross-device link (os error 18)");
  EXPECT_TRUE(elevation.calls.empty());
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, PutsTheOldBundleBackWhenTheNewOneCannotMoveIn) {
  auto elevation = elevation_for(bundle_);
  const Status status = install(new_release(), bundle_, elevation, failing_rename(1, ENOSPC));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No space left on device (os error 28)");
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, DamagedOrMaliciousPackageChangesNothing) {
  for (const auto& package :
       {std::vector<std::uint8_t>{'x', 'y', 'z'},
        package_of({TarEntry::file("palvix/palvix", "new"), TarEntry::symlink("palvix/l", "/etc")}),
        package_of({TarEntry::file("palvix/.palvix-bundle", ""),
                    TarEntry::file("palvix/palvix", "new", 0755),
                    TarEntry::file("other/evil.txt", "evil")})}) {
    auto elevation = elevation_for(bundle_);
    const Status status = install(package, bundle_, elevation);
    ASSERT_FALSE(status.ok());
    expect_old_bundle(bundle_);
    EXPECT_FALSE(fs::exists(bundle_ / "evil.txt"));
    expect_no_leftovers();
  }
}

}  // namespace
}  // namespace palvix::updater
