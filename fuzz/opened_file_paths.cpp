// Files handed to the app from outside: a file whose name and first bytes come from the input,
// checked as an opened file, together with paths the input names inside a scratch folder.
//   The input is "<name>\n<content>"; further lines of the content are also tried as paths
//   below the scratch folder (never above it: no "..").
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pdf_name_oracle.h"
#include "fuzz/scratch_folder.h"
#include "host/commands/opened_files.h"

using namespace palvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string name(input.substr(0, newline));
  const std::string_view content = input.substr(newline + 1);
  if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    return 0;
  }

  const std::string path = fuzz_scratch_root() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
  ::close(fd);

  std::vector<std::string> paths = {path};
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (line.find("..") == std::string_view::npos)
      paths.push_back(fuzz_scratch_root() + "/" + std::string(line));
  }

  const commands::OpenedFiles opened = commands::check_opened_files(paths);
  FUZZ_CHECK(opened.files.size() + opened.not_pdf + opened.unreadable == paths.size());
  for (const auto& file : opened.files) {
    FUZZ_CHECK(is_valid_utf8(file.path));
    FUZZ_CHECK(file.path.ends_with(file.name) || file.path.ends_with(file.name + "/"));
  }
  // The file made from the input: a PDF when named like one or when its first kilobyte holds
  // the header; unreadable only when the page could not name it.
  const commands::OpenedFiles first = commands::check_opened_files({path});
  const bool pdf =
      named_pdf(name) || content.substr(0, 1024).find("%PDF-") != std::string_view::npos;
  if (!is_valid_utf8(path)) {
    FUZZ_CHECK(first.unreadable == 1);
  } else if (pdf) {
    FUZZ_CHECK(first.files.size() == 1 && first.files[0].name == name &&
               first.files[0].size == content.size());
  } else {
    FUZZ_CHECK(first.not_pdf == 1);
  }
  ::unlink(path.c_str());
  return 0;
}
