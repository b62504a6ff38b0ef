// Folder listing: entries named by the input, each made as a file, a folder or a link, listed
// as the page would list the folder.
//   The input is entries separated by '/'; an entry's first byte picks its kind (its low two
//   bits: file, folder, link to the previous entry, dangling link), the rest is its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pdf_name_oracle.h"
#include "fuzz/scratch_folder.h"
#include "host/commands/pdf_commands.h"

using namespace palvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string folder = fuzz_scratch_root() + "/listed";
  FUZZ_CHECK(::mkdir(folder.c_str(), 0700) == 0);

  std::set<std::string> expected;       // regular files (or links to them) named *.pdf, valid UTF-8
  std::set<std::string> regular_files;  // any name, links to regular files included
  std::string previous;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('/', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view entry = input.substr(start, end - start);
    start = end + 1;
    if (entry.size() < 2) continue;
    const std::string name(entry.substr(1));
    if (name.find('\0') != std::string::npos || name == "." || name == ".." || name.size() > 255)
      continue;
    const std::string path = folder + "/" + name;
    bool made = false;
    bool regular = false;
    switch (entry[0] & 3) {
      case 0: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        made = regular = fd >= 0;
        break;
      }
      case 1:
        made = ::mkdir(path.c_str(), 0700) == 0;
        break;
      case 2:
        made = !previous.empty() && ::symlink(previous.c_str(), path.c_str()) == 0;
        regular = made && regular_files.count(previous) > 0;
        break;
      case 3:
        made = ::symlink("nowhere", path.c_str()) == 0;
        break;
    }
    if (!made) continue;
    if (regular) regular_files.insert(name);
    if (regular && named_pdf(name) && is_valid_utf8(name)) expected.insert(name);
    previous = name;
  }

  auto listed = commands::read_pdf_folder(folder);
  FUZZ_CHECK(listed.ok());
  std::set<std::string> names;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const commands::PdfFilePayload& file = (*listed)[i];
    FUZZ_CHECK(is_valid_utf8(file.name) && named_pdf(file.name));
    FUZZ_CHECK(file.path == folder + "/" + file.name);
    if (i > 0) FUZZ_CHECK((*listed)[i - 1].name <= file.name);  // bytes, as std::string compares
    names.insert(file.name);
  }
  FUZZ_CHECK(names == expected);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
