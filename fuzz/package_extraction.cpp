// Package extraction: an arbitrary .tar.gz unpacked into a fresh folder. After every input,
// nothing outside that folder may have changed: its parent holds only the folder and a
// sentinel folder with one untouched file, and every link left inside points inside.
//
// The mutator works on the tar inside the gzip layer and mends the header checksums, so that
// mutations reach the extractor instead of dying in the decompressor or the checksum test.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "updater/package_extractor.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSentinelText = "left alone";

// Folders an archive made unreadable must still be walked and removed, also without root.
void open_up(const fs::path& path) {
  ::chmod(path.c_str(), 0700);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
  }
}

// Declared ahead because the two functions need each other: the clean-up asks for the root, and
// creating the root registers the clean-up.
const fs::path& work_root();

void remove_work_root() {
  open_up(work_root());
  std::error_code ignored;
  fs::remove_all(work_root(), ignored);
}

// Never destroyed, so that the clean-up at exit still finds it.
const fs::path& work_root() {
  // The initializer runs once per process, so all inputs share one root and the exit handler is
  // registered a single time. mkdtemp replaces the XXXXXX in place, which is why the pattern is a
  // mutable string.
  static const fs::path* root = [] {
    std::string pattern = (fs::temp_directory_path() / "palvix-fuzz-extract-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    std::atexit(remove_work_root);
    return new fs::path(pattern);
  }();
  return *root;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Compares whole path components, not characters: /a/bundle/x is inside /a/bundle, while
// /a/bundle2 is not. The root counts as inside itself. Both paths should be canonical, or equal
// places may be spelled differently.
bool inside(const fs::path& path, const fs::path& root) {
  const auto [stop, unused] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return stop == root.end();
}

void check_unpacked(const fs::path& destination) {
  open_up(destination);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(destination, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // lstat examines the entry itself, so a link is seen as a link and not as its target.
    struct stat status {};
    FUZZ_CHECK(::lstat(it->path().c_str(), &status) == 0);
    FUZZ_CHECK((status.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0);
    if (S_ISLNK(status.st_mode)) {
      std::error_code unresolved;
      const fs::path target = fs::weakly_canonical(it->path(), unresolved);
      FUZZ_CHECK(!unresolved && inside(target, destination));
    }
  }
  // An iterator error ends the loop early, so without this check a partial walk would pass as a
  // complete one.
  FUZZ_CHECK(!error);
}

// --- the mutator ---

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> data, std::size_t limit) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of a zlib one.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::vector<std::uint8_t> out(limit);
  stream.next_in = const_cast<std::uint8_t*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  inflateEnd(&stream);
  return out;
}

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to end the
  // stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<std::uint8_t*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

// Rewrites the checksum of every header block met while walking the entries.
void mend_tar_checksums(std::vector<std::uint8_t>& tar) {
  std::size_t at = 0;
  while (at + 512 <= tar.size()) {
    std::uint8_t* header = tar.data() + at;
    if (std::memcmp(header + 257, "ustar", 5) != 0) return;
    // The tar checksum is computed with its own eight bytes read as spaces, so they must be
    // blanked before summing.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += header[i];
    // Writes six octal digits and a NUL; the eighth byte is then set back to a space, the usual
    // layout of this field.
    std::snprintf(reinterpret_cast<char*>(header + 148), 8, "%06o", sum & 0777777);
    header[155] = ' ';
    char size_text[13] = {};
    std::memcpy(size_text, header + 124, 12);
    const unsigned long long size = std::strtoull(size_text, nullptr, 8);
    // Ends the walk on a size larger than the archive, which also keeps the rounding below from
    // overflowing.
    if (size > tar.size()) return;
    // Skips the header and the data padded to whole blocks: a size of 700 takes two blocks, so the
    // step is 512 + 1024 = 1536.
    at += 512 + (size + 511) / 512 * 512;
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int) {
  std::vector<std::uint8_t> tar = gunzip({data, size}, 256 * 1024);
  if (tar.empty()) return LLVMFuzzerMutate(data, size, max_size);
  const std::size_t length = tar.size();
  // Leaves 4096 spare bytes so that a mutation can also lengthen the tar; the next resize cuts it
  // to the length the mutator returned.
  tar.resize(length + 4096);
  tar.resize(LLVMFuzzerMutate(tar.data(), length, tar.size()));
  mend_tar_checksums(tar);
  const std::vector<std::uint8_t> packed = gzip(tar);
  // The buffer still holds the original input here, so a result that is too large can fall back to
  // a plain mutation of it.
  if (packed.empty() || packed.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, packed.data(), packed.size());
  return packed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path run = work_root() / "run";
  const fs::path destination = run / "bundle";
  const fs::path sentinel = run / "outside";
  fs::create_directories(destination);
  fs::create_directories(sentinel);
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // extraction starts.
  std::ofstream(sentinel / "keep") << kSentinelText;

  const palvix::Status status = palvix::updater::extract_package({data, size}, destination);

  // These checks run whether extraction succeeded or failed, as a rejected archive must not leave
  // traces outside either.
  FUZZ_CHECK(names_in(work_root()) == std::set<std::string>{"run"});
  // The extra parentheses keep the macro from splitting its argument at the comma in the braces.
  FUZZ_CHECK((names_in(run) == std::set<std::string>{"bundle", "outside"}));
  FUZZ_CHECK(names_in(sentinel) == std::set<std::string>{"keep"});
  // symlink_status does not follow links, so a sentinel replaced by a link to an identical file is
  // caught too.
  FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(sentinel / "keep")));
  std::ifstream kept(sentinel / "keep");
  FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(kept), {}) == kSentinelText);
  // Resolved links are compared with this path, so it must be canonical as well; a temp folder
  // reached through a link would otherwise fail the prefix test.
  if (status) check_unpacked(fs::canonical(destination));

  // Permissions are restored before removal, because a folder left unreadable would stop
  // remove_all and the next input needs this path free.
  open_up(run);
  fs::remove_all(run);
  return 0;
}
