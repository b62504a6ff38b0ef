#include "updater/bundle_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/updater/minisign_keys.h"
#include "tests/updater/protected_folder.h"
#include "tests/updater/tar_builder.h"
#include "updater/administrator_install.h"
#include "updater/bundle_location.h"
#include "updater/bundle_swap.h"
#include "updater/signed_release.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using testing::TarEntry;

// Stands in for pkexec: does what the installed executable's install mode does, with the
// rights this test process has, after an optional step that plays a program of the user's.
// The executable the command names stands for the install mode's own /proc/self/exe.
class StandInElevationRunner : public ElevationRunner {
 public:
  explicit StandInElevationRunner(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // One argv for each prompt, cancelled ones included.
  std::vector<std::vector<std::string>> calls;
  std::optional<int> answer;                // set to pretend the prompt was cancelled or failed
  std::function<void()> while_prompt_open;  // runs between the user's side and the root step
  // Takes root back just before the install step, for a test whose user side has dropped its
  // rights.
  std::function<void()> become_administrator;

  // Records the command, then returns the preset answer or carries out the install step itself.
  // The result reads like an exit code: 2 for a command of the wrong shape, 1 for a refused
  // installation, 0 for success.
  Result<int> run(const std::vector<std::string>& argv) override {
    calls.push_back(argv);
    if (answer) return *answer;
    if (argv.size() != 5 || argv[2] != kInstallModeFlag) return 2;
    // The order matters: the hook plays the user's program and must run with the user's rights,
    // before root is taken back.
    if (while_prompt_open) while_prompt_open();
    if (become_administrator) become_administrator();
    // The running version is fixed at 0.1.0, so a package signed as 0.2.0 counts as newer, while
    // 0.0.1 and 0.1.0 do not.
    const Status status = install_as_administrator({.package_file = argv[3],
                                                    .signature = argv[4],
                                                    .settings = settings_,
                                                    .executable = argv[1],
                                                    .running_version = *SemVer::parse("0.1.0")});
    // The exit code says nothing about the reason, so the text is kept for the tests to compare.
    if (!status) last_error = status.error().message;
    return status ? 0 : 1;
  }
  std::string last_error;

 private:
  UpdaterSettings settings_;
};

// Gives a test an old bundle in a protected folder, a temporary folder for the installer and
// settings that hold the matching public key. The key pair is shared by the suite, while the
// folders are made anew for each test.
class BundleInstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The key gets a path inside this folder, so the folder comes first here and goes last in the
    // teardown.
    keys_dir_ = new test_support::TempFolder();
    key_ = new testing::MinisignKey(*keys_dir_ / "release");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete keys_dir_;
  }

  void SetUp() override {
    if (!tmp_.ok()) GTEST_SKIP() << "needs root and a folder that only root may write";
    fs::create_directory(temp_root_);
    make_bundle(bundle_);
    // Sets the mode whatever the umask is. With group or others allowed to write here, the
    // administrator step would be refused as not protected.
    fs::permissions(tmp_ / "apps", fs::perms(0755));
    settings_.pubkey = key_->pubkey_base64();
  }

  // `old-only.txt` has no counterpart in the new release, so its absence later shows that the
  // folder was replaced and not merged into.
  static void make_bundle(const fs::path& at) {
    write_file(at / ".palvix-bundle", "");
    write_file(at / "palvix", "old");
    write_file(at / "old-only.txt", "old");
  }

  static std::vector<std::uint8_t> package_of(const std::vector<TarEntry>& entries) {
    return testing::build_tar_gz(entries);
  }

  // The mode 0755 is part of what makes the package valid: one whose executable has 0644 is
  // refused.
  static std::vector<std::uint8_t> new_release() {
    return package_of({
        TarEntry::dir("palvix/"),
        TarEntry::file("palvix/.palvix-bundle", ""),
        TarEntry::file("palvix/palvix", "new", 0755),
    });
  }

  // Signed as the release script signs 0.2.0 for this machine, unless told otherwise.
  static std::string signature_of(const std::vector<std::uint8_t>& package,
                                  const std::string& comment = testing::release_comment("0.2.0")) {
    return testing::to_base64(key_->sign(package, false, comment));
  }

  // Copies the settings, so it has to be called after SetUp has filled in the public key.
  StandInElevationRunner stand_in() { return StandInElevationRunner(settings_); }

  // Signs and installs with the fixture's temporary folder. A null `rename` leaves the installer
  // its own way of moving. The signature is kept so that a test can compare it with the one in the
  // elevation command.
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
    // The count lives in the closure and goes up with each call, so exactly one move fails: with n
    // = 0 the first, with n = 1 the second, and the moves after it go through again.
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
    // The one entry allowed is the bundle itself, so a test that puts a second bundle beside it
    // has to count for itself.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(bundle_.parent_path()), fs::directory_iterator()), 1);
  }

  static inline test_support::TempFolder* keys_dir_ = nullptr;
  static inline testing::MinisignKey* key_ = nullptr;
  // Has to stay above the two paths below: members are initialised in the order of declaration,
  // and both are built from it.
  testing::ProtectedFolder tmp_;
  const fs::path temp_root_ = tmp_ / "tmp";
  const fs::path bundle_ = tmp_ / "apps/palvix";
  UpdaterSettings settings_;
  std::string last_signature_;
};

// No move is refused here, so the process's own rights are enough and the runner must stay unused.
TEST_F(BundleInstallerTest, ReplacesAWritableBundleWithoutPrompt) {
  auto elevation = stand_in();
  const Status status = install(new_release(), bundle_, elevation);
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
  EXPECT_FALSE(fs::exists(bundle_ / "old-only.txt"));
  EXPECT_TRUE(elevation.calls.empty());
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, RefusesAFolderThatIsNotAPalvixBundle) {
  // The marker file tells a bundle from any other folder. Without it the installer must leave the
  // folder as it is, even though the executable is there.
  fs::remove(bundle_ / ".palvix-bundle");
  auto elevation = stand_in();
  const Status status = install(new_release(), bundle_, elevation);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not a Palvix application folder"), std::string::npos);
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, RefusesAPackageThatIsNotAWholeBundle) {
  // In turn: no marker, no executable, and an executable without its execute bit.
  const std::vector<std::vector<TarEntry>> packages = {
      {TarEntry::dir("palvix/"), TarEntry::file("palvix/palvix", "new", 0755)},
      {TarEntry::dir("palvix/"), TarEntry::file("palvix/.palvix-bundle", "")},
      {TarEntry::file("palvix/.palvix-bundle", ""), TarEntry::file("palvix/palvix", "new", 0644)},
  };
  for (const auto& entries : packages) {
    // Runs each package with normal moves and with a refused first move. The second would lead to
    // the prompt, so an unused runner shows that the package is turned down before that.
    for (RenameFunction rename : {RenameFunction(), failing_rename(0, EACCES)}) {
      auto elevation = stand_in();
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
  // Holds spaces, quotes and text that a shell would run. The path has to reach the command as one
  // unchanged argument, and a `pwned` file would show that a shell had read it.
  const fs::path odd = tmp_ / "apps/it's \"odd\" $(touch pwned) `x`";
  make_bundle(odd);
  auto elevation = stand_in();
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
  // The package file lies in a folder of its own inside the temporary root, hence two steps up.
  EXPECT_EQ(fs::path(argv[3]).parent_path().parent_path(), temp_root_);
  EXPECT_EQ(argv[4], last_signature_);
  EXPECT_TRUE(test_support::is_empty_folder(temp_root_));
  // Two entries are right here: the fixture's bundle and the odd one.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "apps"), fs::directory_iterator()), 2);
}

// A program of the user's may rewrite anything the user owns while the prompt is open.
TEST_F(BundleInstallerTest, FilesChangedAfterTheSignatureCheckAreNotInstalled) {
  {
    // The user's own unpacked copy is never what gets installed.
    auto elevation = stand_in();
    elevation.while_prompt_open = [&] {
      int rewritten = 0;
      for (const auto& entry : fs::recursive_directory_iterator(temp_root_)) {
        if (entry.is_regular_file() &&
            entry.path().string().find("-extract-") != std::string::npos) {
          write_file(entry.path(), "rewritten");
          ++rewritten;
        }
      }
      // The marker and the executable. Without this count the test would also pass if the hook had
      // found nothing to rewrite.
      EXPECT_EQ(rewritten, 2);
    };
    const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
    ASSERT_TRUE(status.ok()) << status.error().message << elevation.last_error;
    // Both files were rewritten in the user's copy, so the package's own content here shows that
    // the installed files were unpacked elsewhere.
    EXPECT_EQ(read_file(bundle_ / "palvix"), "new");
    EXPECT_EQ(read_file(bundle_ / ".palvix-bundle"), "");
  }
  {
    // A rewritten package file fails the administrator's own signature check.
    fs::remove_all(bundle_);
    make_bundle(bundle_);
    auto elevation = stand_in();
    elevation.while_prompt_open = [&] {
      // The runner records the command before it calls the hook, so the last entry is the current
      // run and index 3 is its package file.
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
  // The user's temporary folder sits on another file system where there is one, as /tmp often
  // does: the rename there would fail as cross-device, never as refused.
  std::string shm_pattern = "/dev/shm/palvix-test-XXXXXX";
  // mkdtemp runs only if /dev/shm exists, and it fills in the pattern in place. If either part
  // fails, the fixture's temporary folder is used.
  const bool on_shm = fs::is_directory("/dev/shm") && ::mkdtemp(shm_pattern.data()) != nullptr;
  const fs::path user_tmp = on_shm ? fs::path(shm_pattern) : temp_root_;
  // A failing ASSERT leaves the test at once, so a destructor does the clean-up. The child ends
  // with _exit, which runs no destructors, so the folder is removed by the parent. An empty path
  // means that the fixture's own folder is in use and stays.
  struct RemoveAtEnd {
    fs::path dir;
    ~RemoveAtEnd() {
      std::error_code ignored;
      if (!dir.empty()) fs::remove_all(dir, ignored);
    }
  } remove_shm{on_shm ? user_tmp : fs::path()};
  ASSERT_EQ(::chown(user_tmp.c_str(), kUser, kUser), 0);
  // Made before the fork, so the child needs no access to the key after it has dropped its rights.
  const auto package = new_release();
  const std::string signature = signature_of(package);

  // The child gives up root so that the test process keeps it. Its exit code tells what went
  // wrong: 1 for a failed installation or a number of prompts other than one, 3 for dropping the
  // rights, 4 for taking them back.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because an unprivileged user may no longer switch it freely. Just the
    // effective ids change; the saved ones permit the way back to root.
    if (::setegid(kUser) != 0 || ::seteuid(kUser) != 0) ::_exit(3);
    auto elevation = stand_in();
    elevation.become_administrator = [] {
      if (::seteuid(0) != 0 || ::setegid(0) != 0) ::_exit(4);
    };
    // No rename is injected: the bundle's parent folder belongs to root, so the move is refused
    // for real and leads to the prompt.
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
    // lstat looks at the entry itself and not at the target of a link.
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << p;
    EXPECT_EQ(st.st_gid, 0u) << p;
  }
  EXPECT_TRUE(test_support::is_empty_folder(user_tmp));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "apps"), fs::directory_iterator()), 1);
}

TEST_F(BundleInstallerTest, NoAdministratorStepForAnExecutableTheUserControls) {
  // Others could now rewrite the very file that the prompt would start as root, so the installer
  // has to refuse before it asks.
  fs::permissions(bundle_ / "palvix", fs::perms(0777));
  auto elevation = stand_in();
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not protected"), std::string::npos);
  EXPECT_TRUE(elevation.calls.empty());
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

// A program of the user's can run the install mode under pkexec itself, with any package the
// release key ever signed: only a newer release of this platform gets in.
TEST_F(BundleInstallerTest, AdministratorStepRefusesOldAndForeignReleases) {
  const std::string own = signed_platform_name(Platform::current());
  // Picks a name that differs from this machine's: linux-aarch64 on linux-x86_64, and linux-x86_64
  // on anything else.
  const std::string foreign = own == "linux-x86_64" ? "linux-aarch64" : "linux-x86_64";
  // An equal version counts as not newer, so 0.1.0 is refused like 0.0.1. The last two comments
  // are properly signed too, but do not have the form of a release comment.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {testing::release_comment("0.0.1"),
       "The update package holds Palvix 0.0.1, which is not newer than the running version 0.1.0"},
      {testing::release_comment("0.1.0"),
       "The update package holds Palvix 0.1.0, which is not newer than the running version 0.1.0"},
      {testing::release_comment("0.2.0", foreign),
       "The update package is made for " + foreign + ", not for this " + own + " computer"},
      {"Palvix 0.2.0", "The update package's signature does not name a Palvix release"},
      {"palvix test release", "The update package's signature does not name a Palvix release"},
  };
  const fs::path package_file = temp_root_ / "package.tar.gz";
  const auto package = new_release();
  write_file(package_file, std::string(package.begin(), package.end()));
  for (const auto& [comment, message] : cases) {
    auto elevation = stand_in();
    // Goes straight to the root step, without the user's side. The signature is valid for each
    // comment, so the refusal has to come from what the comment says.
    const auto argv = administrator_install_command(bundle_ / "palvix", package_file,
                                                    signature_of(package, comment));
    EXPECT_EQ(elevation.run(argv).value(), 1) << comment;
    EXPECT_EQ(elevation.last_error, message);
    expect_old_bundle(bundle_);
  }
  // The test put this file there itself, so it has to go before the leftovers are counted.
  fs::remove(package_file);
  expect_no_leftovers();
}

// The package path is the user's to name: a device, a fifo or a link is never opened.
TEST_F(BundleInstallerTest, AdministratorStepReadsOnlyARegularPackageFile) {
  const auto package = new_release();
  const std::string signature = signature_of(package);
  const fs::path real = temp_root_ / "package.tar.gz";
  write_file(real, std::string(package.begin(), package.end()));
  // The target is a whole package with a valid signature, so the link itself is the one thing to
  // object to.
  fs::create_symlink(real, temp_root_ / "link.tar.gz");
  // Nothing writes to this fifo, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((temp_root_ / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/dev/zero", "The update package is not a regular file"},
      {temp_root_ / "fifo", "The update package is not a regular file"},
      {temp_root_, "The update package is not a regular file"},
      {temp_root_ / "link.tar.gz", "The update package is not a regular file"},
  };
  for (const auto& [file, message] : cases) {
    auto elevation = stand_in();
    EXPECT_EQ(
        elevation.run(administrator_install_command(bundle_ / "palvix", file, signature)).value(),
        1)
        << file;
    EXPECT_EQ(elevation.last_error, message);
    expect_old_bundle(bundle_);
  }
}

// A folder above the bundle that the user may change could be swapped while the prompt is open.
TEST_F(BundleInstallerTest, UserWritableFolderAboveTheBundleIsRefusedBeforeThePrompt) {
  constexpr uid_t kUser = 65534;
  // Each entry loosens one protection and restores it with `undo`: the parent folder writable for
  // everyone, writable for its group, or owned by another account; the folder above that writable
  // for others; and the bundle itself owned by another account.
  const std::vector<std::function<void(bool undo)>> weaknesses = {
      [&](bool undo) { fs::permissions(tmp_ / "apps", fs::perms(undo ? 0755 : 0777)); },
      [&](bool undo) { fs::permissions(tmp_ / "apps", fs::perms(undo ? 0755 : 0775)); },
      [&](bool undo) { ASSERT_EQ(::chown((tmp_ / "apps").c_str(), undo ? 0 : kUser, 0), 0); },
      [&](bool undo) { fs::permissions(tmp_.path(), fs::perms(undo ? 0755 : 0757)); },
      [&](bool undo) { ASSERT_EQ(::chown(bundle_.c_str(), undo ? 0 : kUser, 0), 0); },
  };
  for (std::size_t i = 0; i < weaknesses.size(); ++i) {
    weaknesses[i](false);
    auto elevation = stand_in();
    const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // next round starts from the normal rights.
    weaknesses[i](true);
    ASSERT_FALSE(status.ok()) << i;
    EXPECT_NE(status.error().message.find("not protected"), std::string::npos) << i;
    EXPECT_TRUE(elevation.calls.empty()) << i;
    expect_old_bundle(bundle_);
    expect_no_leftovers();
  }

  // The root step checks again for itself: a folder opened up while the prompt is up.
  auto elevation = stand_in();
  // The folder still has its normal rights when the user's side checks it, so the prompt opens
  // once and the refusal has to come from the root step.
  elevation.while_prompt_open = [&] { weaknesses[0](false); };
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EACCES));
  weaknesses[0](true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(elevation.calls.size(), 1u);
  EXPECT_NE(elevation.last_error.find("not protected"), std::string::npos) << elevation.last_error;
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, CancelledAdministratorStepLeavesTheBundle) {
  auto elevation = stand_in();
  // pkexec exits with 126 when the user dismisses the dialog. The general message below, in place
  // of a system text, shows that the administrator step was tried, so EPERM counts as a refusal
  // just as EACCES does.
  elevation.answer = 126;
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EPERM));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Failed to move the new app into place");
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, OtherMoveFailuresReportTheSystemText) {
  auto elevation = stand_in();
  // EXDEV is not a matter of rights, so a prompt would not help: the system's text and number (18
  // on Linux) are passed on and the runner stays unused.
  const Status status = install(new_release(), bundle_, elevation, failing_rename(0, EXDEV));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Invalid cross-device link (os error 18)");
  EXPECT_TRUE(elevation.calls.empty());
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

TEST_F(BundleInstallerTest, PutsTheOldBundleBackWhenTheNewOneCannotMoveIn) {
  auto elevation = stand_in();
  // Move 0 sets the old bundle aside and move 1, the new one going in, fails. The count is then
  // past 1, so the move that puts the old bundle back succeeds.
  const Status status = install(new_release(), bundle_, elevation, failing_rename(1, ENOSPC));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "No space left on device (os error 28)");
  expect_old_bundle(bundle_);
  expect_no_leftovers();
}

// The installing process ends at each step of the swap as if it crashed; the next start (or
// installation) finds a whole bundle, old before the new one moved in and new after.
TEST_F(BundleInstallerTest, ACrashAtAnyStepOfTheSwapLeavesAWorkingBundle) {
  using enum SwapStep;
  const RenameFunction plain_rename = [](const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
  };
  // A null rename lets the installer exchange the two folders in one step. A given one makes it
  // use two renames with a journal, which adds the steps kJournalWritten and kMovedAside.
  const std::vector<std::pair<RenameFunction, std::vector<SwapStep>>> modes = {
      {nullptr, {kFlushed, kMovedIn, kFoldersFlushed}},
      {plain_rename, {kFlushed, kJournalWritten, kMovedAside, kMovedIn, kFoldersFlushed}},
  };
  const auto package = new_release();
  const std::string signature = signature_of(package);
  for (const auto& [rename, steps] : modes) {
    for (const SwapStep crash_at : steps) {
      const std::string where = std::string(rename ? "renames" : "exchange") + ", step " +
                                std::to_string(static_cast<int>(crash_at));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto elevation = stand_in();
        InstallOptions o;
        o.temp_root = temp_root_;
        o.rename = rename;
        // _exit runs no destructors, so the temporary files and the journal stay on disk as after
        // a crash. The exit code 0 tells the parent that the step was reached.
        o.after_swap_step = [crash_at](SwapStep done) {
          if (done == crash_at) ::_exit(0);
        };
        (void)install_package(package, signature, bundle_, elevation, o);
        ::_exit(1);  // the step never came
      }
      int wait_status = 0;
      ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
      ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << where;

      // Plays the next start and has to come before the bundle is looked at: after a crash at
      // kMovedAside nothing is in the bundle's place until this call.
      const Status recovered = recover_interrupted_swap(bundle_);
      ASSERT_TRUE(recovered.ok()) << where << ": " << recovered.error().message;
      EXPECT_TRUE(is_palvix_bundle(bundle_)) << where;
      // Relies on the enumerators standing in the order of the swap: a crash at kMovedAside has to
      // give back the old bundle, one at kFoldersFlushed the new one.
      EXPECT_EQ(read_file(bundle_ / "palvix"), crash_at >= kMovedIn ? "new" : "old") << where;
      EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "apps"), fs::directory_iterator()), 1)
          << where;  // the journal is gone too

      // What the crash left in the temporary folder goes, and the old bundle comes back.
      fs::remove_all(temp_root_);
      fs::create_directory(temp_root_);
      fs::remove_all(bundle_);
      make_bundle(bundle_);
    }
  }
}

TEST_F(BundleInstallerTest, DamagedOrMaliciousPackageChangesNothing) {
  // Bytes that are no archive, a package with a link to a folder outside it, and a whole bundle
  // with a stray file beside its folder. `install` signs whatever it is given, so the content has
  // to be what stops them.
  for (const auto& package :
       {std::vector<std::uint8_t>{'x', 'y', 'z'},
        package_of({TarEntry::file("palvix/palvix", "new"), TarEntry::symlink("palvix/l", "/etc")}),
        package_of({TarEntry::file("palvix/.palvix-bundle", ""),
                    TarEntry::file("palvix/palvix", "new", 0755),
                    TarEntry::file("other/evil.txt", "evil")})}) {
    auto elevation = stand_in();
    const Status status = install(package, bundle_, elevation);
    ASSERT_FALSE(status.ok());
    expect_old_bundle(bundle_);
    EXPECT_FALSE(fs::exists(bundle_ / "evil.txt"));
    expect_no_leftovers();
  }
}

}  // namespace
}  // namespace palvix::updater
