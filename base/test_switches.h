#pragma once

// The environment variables that only the test build of the app (palvix-test) reads; the
// release build reads none. Each is named here and nowhere else in the host.
namespace palvix::test_switches {

// A folder that scripts the folder picker and the save dialog: each dialog appends its request
// to requests.log there and answers with the first line of answers (a path, or "cancel").
inline constexpr char kDialogDir[] = "PALVIX_TEST_DIALOG_DIR";
// How long a scripted dialog keeps the main loop turning, in milliseconds (150 unless set;
// benchmarks set 0 so that only the app's own time is measured).
inline constexpr char kDialogMilliseconds[] = "PALVIX_TEST_DIALOG_MILLISECONDS";
// Update endpoints, separated by spaces, asked instead of the configured ones.
inline constexpr char kUpdaterEndpoints[] = "PALVIX_TEST_UPDATER_ENDPOINTS";
// Base64 of a minisign public-key file that replaces the configured update key.
inline constexpr char kUpdaterPubkey[] = "PALVIX_TEST_UPDATER_PUBKEY";
// A CA bundle the updater trusts instead of the system's.
inline constexpr char kCaFile[] = "PALVIX_TEST_CA_FILE";
// A file to which every start appends the running version (the update tests read it).
inline constexpr char kStartedFile[] = "PALVIX_TEST_STARTED_FILE";
// The largest update package, in bytes, instead of the built-in cap.
inline constexpr char kUpdaterPackageLimit[] = "PALVIX_TEST_UPDATER_PACKAGE_LIMIT";
// How long an update transfer may stall, in seconds, instead of the built-in limit.
inline constexpr char kUpdaterStallSeconds[] = "PALVIX_TEST_UPDATER_STALL_SECONDS";
// Makes this launch a single instance registered under that name (unset: every launch of the
// test build is its own process, so parallel test windows never meet).
inline constexpr char kInstanceId[] = "PALVIX_TEST_INSTANCE_ID";
// A program run in place of pkexec for the administrator step of an update, with pkexec's
// arguments (the installed executable in install mode).
inline constexpr char kElevationProgram[] = "PALVIX_TEST_ELEVATION_PROGRAM";
// When set, moving the installed folder is refused as for lack of permission, so an update
// takes the administrator step even for a test that runs as root.
inline constexpr char kRefuseBundleMove[] = "PALVIX_TEST_REFUSE_BUNDLE_MOVE";
// A restart waits this long, in milliseconds, after starting the new process.
inline constexpr char kRelaunchLingerMs[] = "PALVIX_TEST_RELAUNCH_LINGER_MS";
// When set, the page extension is not loaded: large byte arrays travel in the bodies.
inline constexpr char kNoPageExtension[] = "PALVIX_TEST_NO_PAGE_EXTENSION";
// A scheme that is left unregistered, so its requests fail at the network level.
inline constexpr char kUnregisteredScheme[] = "PALVIX_TEST_UNREGISTERED_SCHEME";

}  // namespace palvix::test_switches
